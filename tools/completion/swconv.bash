# bash completion for swconv. Options come from `swconv --help`, formats and
# encodings from the program's own lists, so they follow the installed swconv.
_swconv() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -t | --to)
            COMPREPLY=($(compgen -W "$("$1" --list-output-formats 2>/dev/null | cut -d' ' -f1)" -- "$cur"))
            return
            ;;
        -e | --encoding)
            COMPREPLY=($(compgen -W "$("$1" --list-encodings 2>/dev/null | cut -d' ' -f1)" -- "$cur"))
            return
            ;;
        -O | --output-dir)
            _filedir -d
            return
            ;;
        -o | --output | --files-from | --report | --library)
            _filedir
            return
            ;;
        --pandoc-api)
            COMPREPLY=($(compgen -W "1.22 1.23" -- "$cur"))
            return
            ;;
        --compression)
            COMPREPLY=($(compgen -W "fast small" -- "$cur"))
            return
            ;;
        --paper)
            COMPREPLY=($(compgen -W "letter a4" -- "$cur"))
            return
            ;;
        -j | --jobs | --break-every | --break-value | --title)
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir
}
complete -F _swconv swconv
