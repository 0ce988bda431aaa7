# bash completion for swserve. Options come from `swserve --help`.
_swserve() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        --config | --library)
            _filedir
            return
            ;;
        --listen | --workers | --timeout | --max-size | --max-memory)
            return
            ;;
    esac
    $split && return

    COMPREPLY=($(compgen -W '$(_parse_help "$1")' -- "$cur"))
    [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
}
complete -F _swserve swserve
