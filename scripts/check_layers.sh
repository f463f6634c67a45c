#!/usr/bin/env bash
# Fails when an include points up the layers, or when a layer below the
# windows includes or links Qt Widgets.
#
#   app/main, tools, tests, bench, fuzz   (programs: may use everything)
#   ui                                    (windows)
#   skin | app | platform/gui             (skins and controls | player core and start-up | display services)
#   lyrics | playback
#   library | updater
#   net
#   xml
#   platform                              (operating-system services, no windows)
#
# A folder may include its own headers and those of lower layers; folders on
# the same layer never include each other. Widgets are for ui, skin,
# platform/gui and the programs only.
set -uo pipefail
cd "$(dirname "$0")/.."

declare -A rank=(
    [platform]=0 [xml]=1 [net]=2 [library]=3 [updater]=3 [playback]=4 [lyrics]=4
    [skin]=6 [app]=6 [platform/gui]=6 [ui]=7
)
widget_ok=(skin platform/gui ui)
widget_headers='<(QtWidgets/|Q(Widget|Application|MessageBox|Dialog|Menu|MenuBar|MainWindow|Label|PushButton|ToolButton|AbstractButton|LineEdit|TextEdit|ComboBox|SystemTrayIcon|FileDialog|TreeWidget|ListWidget|TableWidget|Style|StyleOption|ScrollArea|ScrollBar|Slider|CheckBox|Frame|Splitter|BoxLayout|GridLayout|Layout|ToolTip|GraphicsView|StackedWidget)>)'

# The layer a source file belongs to ("" for programs, which are not checked).
layer_of() {
    case "$1" in
        app/main/*|tools/*|tests/*|bench/*|fuzz/*) echo "" ;;
        platform/gui/*) echo platform/gui ;;
        */*) local top=${1%%/*}; [ -n "${rank[$top]:-}" ] && echo "$top" || echo "" ;;
        *) echo "" ;;
    esac
}

failures=0
while IFS= read -r file; do
    from=$(layer_of "$file")
    [ -z "$from" ] && continue
    while IFS= read -r line; do
        target=${line#*\"}
        target=${target%%\"*}
        case "$target" in
            platform/gui/*) to=platform/gui ;;
            app/main/*) to=app/main ;;
            */*) to=${target%%/*} ;;
            *) continue ;;
        esac
        [ "$to" = "$from" ] && continue
        if [ -z "${rank[$to]:-}" ] || [ "${rank[$to]}" -ge "${rank[$from]}" ]; then
            echo "layering: $file includes $target ($from may not depend on $to)"
            failures=$((failures + 1))
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
    if [[ ! " ${widget_ok[*]} " =~ " $from " ]]; then
        while IFS= read -r line; do
            echo "layering: $file includes a Qt Widgets header below the windows: $line"
            failures=$((failures + 1))
        done < <(grep -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*$widget_headers" "$file")
    fi
done < <(git ls-files '*.cpp' '*.h')

# Libraries below the windows do not link Widgets.
for folder in platform xml net library updater playback lyrics app; do
    if grep -E '^[^#]*qv_module' "$folder/CMakeLists.txt" | grep -q 'Widgets'; then
        echo "layering: $folder/CMakeLists.txt links Qt Widgets"
        failures=$((failures + 1))
    fi
done

if [ "$failures" -gt 0 ]; then
    echo "layering: $failures include(s) point the wrong way"
    exit 1
fi
echo "layering: every include points down the layers"
