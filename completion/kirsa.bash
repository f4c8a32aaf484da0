# SPDX-License-Identifier: GPL-2.0-or-later
# bash completion for stationcfg, term (installed as kirsa-term), stationsim and stationctl.
# Installed once, under one program's name in bash-completion's completions directory, with a
# link to it under each other program's name: bash-completion loads it for whichever comes first.

# The serial devices the program's --list names (its lines that start with a path).
_kirsa_devices()
{
    "$1" --list 2>/dev/null | while read -r first _; do
        case $first in /dev/*) printf '%s\n' "$first" ;; esac
    done
}

# What a COM mapping can be: the built-in station, the network forms, no port, a device.
_kirsa_mappings()
{
    local program=$1 cur=$2
    local forms="sim sim: tcp: rfc2217: none $(_kirsa_devices "$program")"
    COMPREPLY=($(compgen -W "$forms" -- "$cur"))
    # A form that goes on after its colon takes no space after it.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *: ]] && compopt -o nospace 2>/dev/null
    # Files too when the word looks like a path the list does not name (a pty, a link).
    if [[ $cur == /* ]]; then
        local file
        for file in $(compgen -f -- "$cur"); do
            [[ " ${COMPREPLY[*]} " == *" $file "* ]] || COMPREPLY+=("$file")
        done
    fi
}

# cur and prev with ':' kept inside the word where bash-completion can do that ('=' stays a
# word of its own, as readline has it: "aon=o" is aon, =, o).
_kirsa_words()
{
    if declare -F _get_comp_words_by_ref >/dev/null; then
        _get_comp_words_by_ref -n : cur prev words cword
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
}

# bash-completion's colon handling, where it is there: the reply without the part of the word
# up to its last colon, which readline keeps as a word of its own.
_kirsa_colons()
{
    declare -F __ltrim_colon_completions >/dev/null && __ltrim_colon_completions "$cur"
    return 0
}

_kirsa_stationcfg()
{
    local cur prev words cword
    _kirsa_words
    COMPREPLY=($(compgen -W "--list --help --version" -- "$cur"))
}

_kirsa_term()
{
    local cur prev words cword
    _kirsa_words
    case $cur in
        -*) COMPREPLY=($(compgen -W "--list --help --version" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -W "COM1 COM2 4800N81 9600N81 19200N81 115200N81" -- "$cur")) ;;
    esac
}

_kirsa_stationsim()
{
    local cur prev words cword
    _kirsa_words
    case $prev in
        --log) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --format) COMPREPLY=($(compgen -W "8N1 7E1 7O1 8E1 8O1 8N2" -- "$cur")); return ;;
        --password|--baud|--echo-delay|--restart-ms|--guard-ms|--wrong-echo|--silence-after| \
        --burst-pause|--burst-size|--garbage|--seed) return ;;
    esac
    case $cur in
        -*) COMPREPLY=($(compgen -W "--pty --log --help --version --password --baud --format
              --echo-delay --restart-ms --guard-ms --no-echo --wrong-echo --silence-after
              --burst-pause --burst-size --garbage --seed" -- "$cur")) ;;
        *) COMPREPLY=($(compgen -f -- "${cur:-/dev/tty}")) ;;
    esac
}

_kirsa_stationctl()
{
    local cur prev words cword
    _kirsa_words
    # The option whose value is being typed: the word before, or the one before "=" in
    # --option=value (readline makes "=" a word of its own).
    local option=$prev value=$cur
    if [[ $cur == = ]]; then
        value=""
    elif [[ $prev == = ]]; then
        option=${words[cword-2]}
    fi
    case $option in
        --line) _kirsa_mappings "${words[0]}" "$value"; _kirsa_colons; return ;;
        --line-file|--password-file|--audit|--stations) COMPREPLY=($(compgen -f -- "$value")); return ;;
        --progress-fd|-j|--jobs) return ;;
    esac
    # The command is the first word that is neither an option nor an option's value.
    local i command=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --line|--line-file|--password-file|--audit|--stations|--progress-fd|-j|--jobs)
                if [[ ${words[i+1]} == = ]]; then ((i += 2)); else ((i++)); fi ;;
            -*|=) ;;
            *) command=${words[i]}; break ;;
        esac
    done
    if [[ $cur == -* ]]; then
        local options="--line --line-file --password-file --audit --progress-fd --json --stations -j --jobs
            --list --help --version"
        # Options may come before the command, so --dry-run is offered until the command is
        # known to be another.
        [[ $command == apply || -z $command ]] && options+=" --dry-run"
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
        "") COMPREPLY=($(compgen -W "report save apply set" -- "$cur")) ;;
        save) COMPREPLY=($(compgen -f -- "$cur")) ;;
        apply)
            # Profiles, and directories on the way to them.
            COMPREPLY=($(compgen -f -X '!*.profile' -- "$cur") $(compgen -d -- "$cur"))
            ;;
        set)
            if [[ $cur == = ]]; then
                [[ $prev == aon ]] && COMPREPLY=(on off)
            elif [[ $prev == = ]]; then
                [[ ${words[cword-2]} == aon ]] && COMPREPLY=($(compgen -W "on off" -- "$cur"))
            else
                local keys="iv_number aon aon_number tx_level detect_level gain_level" n
                for n in {0..15}; do keys+=" channel_$n"; done
                COMPREPLY=($(compgen -S = -W "$keys" -- "$cur"))
                compopt -o nospace 2>/dev/null
            fi
            ;;
    esac
}

complete -F _kirsa_stationcfg stationcfg
complete -F _kirsa_term term kirsa-term
complete -F _kirsa_stationsim stationsim
complete -F _kirsa_stationctl stationctl
