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
# The server is started here and stopped by its pid: CTest would otherwise
# wait on wine's helper processes.
"$wineserver" -p &
wine_server_pid=$!
trap '"$wineserver" -k 2>/dev/null || true; kill "$wine_server_pid" 2>/dev/null || true' EXIT
"$wine" wineboot -i >/dev/null 2>&1 || true
# Windows has Arial; wine's stand-in is Liberation Sans, with Arial's metrics.
"$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /t REG_SZ /d 'Liberation Sans' /f >/dev/null 2>&1
windows_path() { echo "Z:$(echo "$1" | tr / '\\')"; }
