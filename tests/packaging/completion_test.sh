#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The bash completion of the four programs (term also under its installed name, kirsa-term):
# each case is the words typed so far (the last being
# the one completed) and what the reply must hold; "=" says exactly that, "+" at least those
# words, "-" none of them.
set -u
completion=${1:?usage: completion_test.sh COMPLETION-FILE}

# bash-completion's own helpers, as an interactive shell has them (the script also works
# without them, with readline's plain words).
[ -r /usr/share/bash-completion/bash_completion ] && . /usr/share/bash-completion/bash_completion
. "$completion"

# A stationctl whose --list names two devices, the way the real one shows them.
fake_bin=$(mktemp -d)
trap 'rm -rf "$fake_bin" "$profiles"' EXIT
cat > "$fake_bin/stationctl" <<'LIST'
#!/bin/sh
[ "$1" = --list ] || exit 1
echo "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 -> /dev/ttyUSB0"
echo "    USB 0403:6001 FTDI FT232R USB UART, serial A50285BI"
echo "/dev/ttyS0"
echo "    UART 16550A at 0x3F8, IRQ 4"
LIST
chmod +x "$fake_bin/stationctl"
PATH=$fake_bin:$PATH

profiles=$(mktemp -d)
touch "$profiles/good.profile" "$profiles/notes.txt"
mkdir "$profiles/site"
cd "$profiles"

failures=0
# complete LINE: fills COMPREPLY as bash does for the line typed up to its end.
complete_line()
{
    local line=$1
    COMP_LINE=$line
    COMP_POINT=${#line}
    # Split as readline does: blanks separate words, and each of COMP_WORDBREAKS' other
    # characters (':' and '=' among them) is a word of its own.
    local words=() word="" i c
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $c == " " ]]; then
            [[ -n $word ]] && words+=("$word"); word=""
        elif [[ $c == [:=] ]]; then
            [[ -n $word ]] && words+=("$word"); words+=("$c"); word=""
        else
            word+=$c
        fi
    done
    # After a blank the word being completed is empty; right after ':' or '=' it is that
    # character itself, as bash has it.
    [[ -n $word || ${line: -1} == " " ]] && words+=("$word")
    COMP_WORDS=("${words[@]}")
    COMP_CWORD=$((${#words[@]} - 1))
    COMPREPLY=()
    local registered function
    registered=$(complete -p "${words[0]}")
    function=${registered#*-F }; function=${function%% *}
    "$function" "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD-1]}"
}

check()
{
    local how=$1 line=$2; shift 2
    complete_line "$line"
    local reply=" ${COMPREPLY[*]} " w ok=1
    case $how in
        =) [[ "${COMPREPLY[*]}" == "$*" ]] || ok=0 ;;
        +) for w in "$@"; do [[ $reply == *" $w "* ]] || ok=0; done ;;
        -) for w in "$@"; do [[ $reply == *" $w "* ]] && ok=0; done ;;
    esac
    if ((ok)); then
        echo "ok: '$line' $how $*"
    else
        echo "FAIL: '$line' $how $*, got: ${COMPREPLY[*]}"
        failures=$((failures + 1))
    fi
}

check = "stationcfg --"                       --list --help --version
check + "term --"                             --list --help --version
check + "term C"                              COM1 COM2
check + "kirsa-term C"                        COM1 COM2
check + "stationsim --"                       --pty --log --password --baud --format --no-echo --garbage --seed
check + "stationsim --format "                8N1
check = "stationctl "                         report save apply set
check + "stationctl --line sim "              report save apply set
check + "stationctl -"                        --line --line-file --password-file --audit --progress-fd --json --stations -j --list --help --version
check - "stationctl report --"                --dry-run
check + "stationctl --line sim apply good.profile --"   --dry-run
check + "stationctl --jobs 4 apply good.profile --"     --dry-run
check + "stationctl --"                       --jobs --dry-run
check = "stationctl --jobs "                  ""
check + "stationctl --jobs=4 "                report save apply set
check + "stationctl --line="                  sim rfc2217: /dev/ttyS0
check + "stationctl --line "                  sim sim: tcp: rfc2217: none /dev/ttyS0 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0
check = "stationctl --line rf"                rfc2217:
check = "stationctl --line /dev/ttyS"         /dev/ttyS0
check + "stationctl set "                     iv_number= aon= aon_number= tx_level= detect_level= gain_level= channel_0= channel_15=
check - "stationctl set "                     channel_16=
check = "stationctl set tx"                   tx_level=
check = "stationctl set aon="                 on off
check = "stationctl set aon=o"                on off
check = "stationctl set tx_level="            ""
check + "stationctl -j 4 --stations site.stations apply "   good.profile site
check - "stationctl apply "                   notes.txt
check + "stationctl save "                    good.profile notes.txt site
check = "stationctl --progress-fd "           ""

if ((failures)); then
    echo "$failures case(s) failed"
    exit 1
fi
