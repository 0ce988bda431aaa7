# bash completion for swcompose: a source (.swsrc, or - for standard input)
# and -o with the document to write.
_swcompose() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        -o)
            _filedir
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-o -h --help' -- "$cur"))
        return
    fi
    _filedir swsrc
}
complete -F _swcompose swcompose
