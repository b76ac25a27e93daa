"""accessibility_check.py PDF_MERGER FIXTURE_TOOL: the window as a screen
reader sees it, through the desktop's accessibility bus (AT-SPI), with the
program driven from the keyboard: every widget's role, name, description and
states, the focus moving with Tab, and the announcement of a new status.
Run it on an X server, inside a D-Bus session (dbus-run-session)."""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

program, fixture_tool = sys.argv[1], sys.argv[2]
failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what)
    if not condition:
        failures.append(what)


def pump(seconds):
    """Lets AT-SPI events arrive for a while."""
    end = time.monotonic() + seconds
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        time.sleep(0.02)


def wait_for(condition, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pump(0.05)
        if condition():
            return True
    return False


def key(*names):
    subprocess.run(["xdotool", "key", *names], check=True)


names_changed = []


def name_changed(event):
    try:
        names_changed.append((event.source.getRoleName(), event.source.name))
    except GLib.GError:
        pass  # an object of a dialog that has gone since


pyatspi.Registry.registerEventListener(name_changed, "object:property-change:accessible-name")

folder = tempfile.mkdtemp()
for name in ("a.pdf", "b.pdf"):
    subprocess.run([fixture_tool, "write", os.path.join(folder, name), name], check=True)
environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
environment.pop("QT_QPA_PLATFORMTHEME", None)  # Qt's own dialogs, the same everywhere
window_process = subprocess.Popen([program], env=environment)
try:
    application = None

    def found():
        global application
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and child.name == "pdf-merger" and child.childCount > 0:
                application = child
                return True
        return False

    check(wait_for(found), "the program is on the accessibility bus")
    window = application.getChildAtIndex(0)
    window_id = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^PDF 合并工具"],
                               check=True, capture_output=True, text=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)

    nodes = {}
    # Roles by the names at-spi2-core 2.46 gives them (Debian 12): later
    # releases call a push button a button, and Qt 6.8 makes the window's
    # inner frame a panel.
    same_role = {"button": "push button", "panel": "frame"}

    def collect(node):
        role = node.getRoleName()
        nodes.setdefault((same_role.get(role, role), node.name), node)
        for i in range(node.childCount):
            collect(node.getChildAtIndex(i))

    collect(window)

    def states(role, name):
        node = nodes.get((role, name))
        return set() if node is None else {pyatspi.stateToString(s) for s in node.getState().getStates()}

    # Role, name, description, states it has, states it has not.
    expected = [
        ("frame", "PDF 合并工具 (Pro)", "", {"showing"}, set()),
        ("frame", "PDF 批量合并", "选择文件夹，将自动按文件名顺序合并该目录下所有 PDF", {"showing"}, set()),
        ("label", "PDF 批量合并", "", {"showing"}, set()),
        ("text", "文件夹路径", "已选择的文件夹", {"editable", "focusable"}, {"focused"}),
        ("push button", "选择文件夹", "打开文件夹对话框，选择要合并的文件夹", {"focusable", "enabled", "focused"}, set()),
        ("progress bar", "合并进度", "", set(), {"showing"}),
        ("push button", "开始合并", "选择保存位置，将所有 PDF 合并为一个文件", {"focusable"}, {"enabled"}),
        ("label", "等待操作...", "状态", {"showing"}, set()),
    ]
    wait_for(lambda: "focused" in states("push button", "选择文件夹"), 5)
    for role, name, description, has, has_not in expected:
        node = nodes.get((role, name))
        check(node is not None, f"{role} {name!r} is there")
        if node is not None:
            check(node.description == description, f"{role} {name!r} is described as {description!r}")
            now = states(role, name)
            check(has <= now and not (has_not & now), f"{role} {name!r}: {sorted(has)}, not {sorted(has_not)}")

    # Tab: on to the field (the disabled merge button is passed over), and back.
    key("Tab")
    check(wait_for(lambda: "focused" in states("text", "文件夹路径"), 5), "Tab moves the focus to the field")
    key("Tab")
    check(wait_for(lambda: "focused" in states("push button", "选择文件夹"), 5),
          "Tab moves the focus back to the folder button")

    # Space opens the folder dialog; the new status is announced.
    def dialog_field_focused():
        """The folder dialog is up, its text field taking the keys."""
        def focused_text(node):
            if node is None:
                return False
            if node.getRoleName() == "text" and node.getState().contains(pyatspi.STATE_FOCUSED):
                return True
            return any(focused_text(node.getChildAtIndex(i)) for i in range(node.childCount))
        try:
            return any(application.getChildAtIndex(i).getRoleName() == "dialog"
                       and focused_text(application.getChildAtIndex(i)) for i in range(application.childCount))
        except GLib.GError:
            return False  # a part of the dialog that went while it was read

    key("space")
    # Typed before the dialog takes the keys (a loaded machine can take
    # more than a second to show it), the folder would be lost.
    check(wait_for(dialog_field_focused, 20), "Space opens the folder dialog, its text field focused")
    subprocess.run(["xdotool", "type", "--delay", "20", folder], check=True)
    for _ in range(5):
        key("Return")
        if wait_for(lambda: ("label", "发现 2 个 PDF 文件") in names_changed, 2):
            break
    check(("label", "发现 2 个 PDF 文件") in names_changed,
          "the new status is announced: " + repr(names_changed))
    collect(window)
    check("enabled" in states("push button", "开始合并"), "the merge button is enabled")
    # There is no window manager to give the window the keyboard back.
    subprocess.run(["xdotool", "windowfocus", "--sync", window_id], check=True)
    check(wait_for(lambda: "focused" in states("push button", "选择文件夹"), 5),
          "the focus is back on the folder button after the dialog")
    key("Tab")
    check(wait_for(lambda: "focused" in states("push button", "开始合并"), 5), "Tab moves it on to the merge button")
finally:
    window_process.terminate()
    window_process.wait()
print(f"{len(failures)} failed" if failures else "all checks passed")
sys.exit(1 if failures else 0)
