# bash completion for lumigrab-cli

_lumigrab_cli()
{
    local cur prev words cword
    _init_completion || return

    local commands="links grab thumbs cache"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local command=${words[1]}
    case $prev in
        --report | --list | --ca-file)
            _filedir
            return
            ;;
        --out)
            _filedir -d
            return
            ;;
        --url | --exts | --level | --depth | --min-width | --min-height | --accept | --auto | \
            --exclude | --timeout | --max-file-size)
            return
            ;;
    esac

    local options
    case $command in
        links) options="--url --exts --level --help" ;;
        grab)
            options="--list --out --depth --recursive --no-others --min-width --min-height --ignore-dbl
                --accept --auto --exclude --ask-passwords --report --quiet --timeout --max-file-size
                --ca-file --http1.1 --refresh --no-archive --help"
            ;;
        thumbs) options="--report --timing --help" ;;
        cache) options="--help" ;;
        *) return ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    case $command in
        links) _filedir '@(htm|html|shtm|shtml|php|xml)' ;;
        thumbs | cache) _filedir -d ;;
    esac
} &&
    complete -F _lumigrab_cli lumigrab-cli
