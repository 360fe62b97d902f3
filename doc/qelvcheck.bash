# Bash completion for qelvcheck: the commands, option names, the fixed
# values of the options that have them, files for the file options, folders
# for --smbios.
_qelvcheck() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--format=js": bash splits at '=' (COMP_WORDBREAKS), into "--format" "=" "js".
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi
  local options="-h --help --format --output --width --encoding --cpuid-dump --smbios --wmi --registry --log --module
    --cpu --save-cpuid-dump --save-smbios --read-archive --feature-flag --version"
  local commands="os expand files drivers model"
  # After a command's name: its own options, their values, and files.
  if ((COMP_CWORD > 1)) && [[ " $commands " == *" ${COMP_WORDS[1]} "* ]]; then
    local own
    case ${COMP_WORDS[1]} in
      os) own="--format --registry --help" ;;
      expand) own="--registry --help" ;;
      files | model) own="--format --help" ;;
      drivers) own="--search --format --output --log --help" ;;
    esac
    if [[ $prev == --format ]]; then
      local formats="text json"
      [[ ${COMP_WORDS[1]} == drivers ]] && formats="text json archive"
      COMPREPLY=($(compgen -W "$formats" -- "$cur"))
    elif [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "$own" -- "$cur"))
    else
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
    fi
    return
  fi
  local IFS=$'\n'
  case $prev in
    --format) COMPREPLY=($(compgen -W $'text\njson\narchive' -- "$cur")); return ;;
    --encoding) COMPREPLY=($(compgen -W $'utf-8\ncp932' -- "$cur")); return ;;
    --wmi) COMPREPLY=($(compgen -W $'auto\nnone' -- "$cur")); return ;;
    --smbios)
      # A dmidecode dump file, or a folder that holds one table.
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -W $'auto\nnone' -- "$cur") $(compgen -f -- "$cur"))
      return
      ;;
    --output | --cpuid-dump | --registry | --module | --save-cpuid-dump | --save-smbios | --read-archive)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return
      ;;
    --log)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -W - -- "$cur") $(compgen -f -- "$cur"))
      return
      ;;
    --width | --cpu | --feature-flag) COMPREPLY=(); return ;;
  esac
  IFS=$' \t\n'
  # A command is only the first word.
  ((COMP_CWORD == 1)) && options="$commands $options"
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _qelvcheck qelvcheck
