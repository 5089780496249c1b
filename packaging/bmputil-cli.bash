# bash completion for bmputil-cli                              -*- shell-script -*-
# Completes the long options, the depths, folders after --out and files as the picture.
# Plain bash: works with or without the bash-completion package.

_bmputil_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local options='--cols --rows --depth --2bp --top --left --bottom --right --corners-from-picture
        --warp --crop --resample --corners-crs --out --palette --dither --quiet --strict --dry-run --json
        --tiles --zoom --subdomains --connections --cache --offline --max-tiles
        --to-degrees --help --version'
    COMPREPLY=()

    case $prev in
        --depth)
            mapfile -t COMPREPLY < <(compgen -W '1 4 8 16 24' -- "$cur")
            return
            ;;
        --resample)
            mapfile -t COMPREPLY < <(compgen -W 'nearest bilinear cubic lanczos' -- "$cur")
            return
            ;;
        --palette)
            mapfile -t COMPREPLY < <(compgen -W 'standard adaptive' -- "$cur")
            return
            ;;
        --out | --cache)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --cols | --rows | --top | --left | --bottom | --right | --corners-crs | --to-degrees | --zoom | \
            --subdomains | --connections | --max-tiles)
            return # free text: nothing to offer
            ;;
    esac

    if [[ $prev == --tiles ]]; then  # a map source file, or an address typed in full
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        return
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
        return
    fi
    # The picture: any file, since the program says itself what it cannot read.
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -F _bmputil_cli bmputil-cli
