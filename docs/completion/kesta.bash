# Bash completion for kesta and its companion programs: their options, file names, and for
# kesta-get and kesta-set the SETTING names of the BIOS binary file named on the line (as
# kesta-get lists them), for kesta-set the values after '=' where they are few (Y, N).
# Installed as share/bash-completion/completions/<program>, which the bash-completion package
# loads; without it, or from the source tree: source docs/completion/kesta.bash

# The long options that a companion program's --help names.
_kesta_help_options() {
    "$1" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*' | sort -u
}

# The first word after the program that names a file and is no option or setting.
_kesta_first_file() {
    local i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        [[ $word == -* || $word == *=* || ${COMP_WORDS[i - 1]} == --from ]] && continue
        [[ -f $word ]] && { printf '%s\n' "$word"; return; }
    done
}

# The word being completed, whole: bash splits words at = and :, which settings hold.
_kesta_current_word() {
    local line=${COMP_LINE:0:COMP_POINT}
    printf '%s' "${line##*[[:space:]]}"
}

# The SETTING=VALUE lines of that file, from the kesta-get beside the program (or on the PATH).
_kesta_setting_lines() {
    local bios getter=${COMP_WORDS[0]%/*}/kesta-get
    bios=$(_kesta_first_file)
    [[ -n $bios ]] || return
    [[ ${COMP_WORDS[0]} == */* && -x $getter ]] || getter=kesta-get
    "$getter" "$bios" 2>/dev/null
}

# The SETTING names of that file.
_kesta_settings() {
    _kesta_setting_lines | cut -d= -f1
}

# The values a setting takes where they are few: Y and N for a Y or N field.
_kesta_values() {
    local name=${1,,} value
    value=$(_kesta_setting_lines | awk -F= -v name="$name" 'tolower($1) == name { print substr($0, length($1) + 2); exit }')
    [[ $value == "[Y]" || $value == "[N]" ]] && printf '%s\n' Y N
}

_kesta() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "-b -bo -bp -bf -ba -i -c -co -cp -cf -ca -e -eo -ep -ef -ea --help --version" -- "$cur"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}

_kesta_companion() {
    local program=${COMP_WORDS[0]##*/}
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    if [[ $prev == --from || $prev == -o || $prev == --load ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_kesta_help_options "${COMP_WORDS[0]}")" -- "$cur"))
        return
    fi
    local word
    word=$(_kesta_current_word)
    if [[ ($program == kesta-get || $program == kesta-set) && -n $(_kesta_first_file) ]]; then
        # A setting's name, then for kesta-set its '='; the part before the word being
        # completed (up to the last = or :) is left as it stands.
        local names prefix=${word%"$cur"}
        if [[ $word != *=* ]]; then
            names=$(_kesta_settings)
            local name piece
            COMPREPLY=()
            while IFS= read -r name; do
                # Names are matched in any letter case, as the programs match them.
                [[ -n $name && ${name,,} == "${word,,}"* ]] || continue
                [[ $program == kesta-set ]] && name+="="
                # A name comes from the BIOS, which may give it any character: quoted as
                # the shell needs, it reaches the program as one word, as it stands.
                printf -v piece '%q' "${name:${#prefix}}"
                COMPREPLY+=("$piece")
            done <<<"$names"
            if ((${#COMPREPLY[@]} != 0)); then
                [[ $program == kesta-set ]] && compopt -o nospace 2>/dev/null
                [[ $program == kesta-get ]] && COMPREPLY+=($(compgen -f -- "$cur"))
                return
            fi
        elif [[ $program == kesta-set ]]; then
            # After '=': the values of a setting of few kinds.
            local value typed=${word#*=}
            COMPREPLY=()
            while IFS= read -r value; do
                [[ -n $value && ${value,,} == "${typed,,}"* ]] || continue
                value="${word%%=*}=$value"
                COMPREPLY+=("${value:${#prefix}}")
            done <<<"$(_kesta_values "${word%%=*}")"
            return
        else
            return
        fi
    fi
    COMPREPLY=($(compgen -f -- "$cur"))
}

complete -F _kesta kesta
complete -F _kesta_companion kesta-get kesta-set kesta-diff kesta-info kesta-fonts
