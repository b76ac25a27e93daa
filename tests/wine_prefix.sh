# Sourced by the scripts that run Windows programs under wine: a private wine
# prefix in $1 with its own server, ended with the script, and what makes
# wine behave as the tests need.
wine=$(dpkg -L wine64 | grep -m1 '/wine64$')
wineserver=$(dpkg -L wine64 | grep -m1 '/wineserver64$')
export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=d"
# Wine maps file names through the locale: without a UTF-8 one, a name
# written by one call is not found by the next.
export LC_ALL=C.UTF-8
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
# One persistent server for the whole script, up before the first program:
# "wineserver -p" returns once it is ready. Started in the background, it
# would race the first wine call, which could then start a server of its own
# that goes away under the next call. Its output goes nowhere, or CTest would
# wait on it. "wineserver -k" ends it and its programs, and returns once it has
# saved the registry.
"$wineserver" -p </dev/null >/dev/null 2>&1 ||
  { echo "FAILED: wineserver did not start in $WINEPREFIX" >&2; exit 1; }
trap '"$wineserver" -k 2>/dev/null || true' EXIT
"$wine" wineboot -i >/dev/null 2>&1 || { echo "FAILED: wineboot could not set up $WINEPREFIX" >&2; exit 1; }
# Windows has Arial; wine's stand-in is Liberation Sans, with Arial's metrics.
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f >/dev/null 2>&1 ||
  { echo "FAILED: wine's registry did not take the font replacement" >&2; exit 1; }
windows_path() { echo "Z:$(echo "$1" | tr / '\\')"; }
