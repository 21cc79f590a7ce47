# bash completion for talvane-cli
_talvane_cli() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  local common="--json --quiet --verbose --config --help"
  local radius_connection="--preset --host --port --secret-env --timeout --retries"
  local ciam_service="--preset --host --port --tenant --workspace --ca-file"

  case $prev in
    --config | --ca-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --secret-env | --password-env | --pin-env | --otp-env | --app-key-env | --client-secret-env)
      COMPREPLY=($(compgen -e -- "$cur")); return ;;
    --preset | --host | --port | --timeout | --retries | --user | --attribute | --count | \
      --parallel | --time-limit | --realm | --app-id | --tenant | --workspace | --client-id | \
      --acct-session-id | --framed-ip | --nas-ip | --nas-id | --session-time | --input-octets | \
      --output-octets)
      return ;;
    --method) COMPREPLY=($(compgen -W "pap chap mschapv2" -- "$cur")); return ;;
    --terminate-cause)
      COMPREPLY=($(compgen -W "User-Request Lost-Carrier Lost-Service Idle-Timeout Session-Timeout \
        Admin-Reset Admin-Reboot Port-Error NAS-Error NAS-Request NAS-Reboot Port-Unneeded \
        Port-Preempted Port-Suspended Service-Unavailable Callback User-Error Host-Request" -- "$cur"))
      return ;;
  esac

  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "radius idp ciam presets --help" -- "$cur"))
    return
  fi
  local group=${COMP_WORDS[1]} action=${COMP_WORDS[2]:-}
  if ((COMP_CWORD == 2)); then
    case $group in
      radius) COMPREPLY=($(compgen -W "auth acct status coa disconnect" -- "$cur")) ;;
      idp) COMPREPLY=($(compgen -W "user password pin otp yubikey factors profile" -- "$cur")) ;;
      ciam) COMPREPLY=($(compgen -W "alive session password" -- "$cur")) ;;
      presets) COMPREPLY=($(compgen -W "list export import" -- "$cur")) ;;
    esac
    return
  fi

  local options=$common
  case $group/$action in
    radius/auth)
      options+=" $radius_connection --message-auth --user --password-env --method --attribute --count --parallel --time-limit" ;;
    radius/acct)
      if ((COMP_CWORD == 3)); then
        COMPREPLY=($(compgen -W "start interim stop" -- "$cur"))
        return
      fi
      options+=" $radius_connection --message-auth --user --acct-session-id --nas-ip --nas-id --session-time --input-octets --output-octets --terminate-cause --attribute" ;;
    radius/status) options+=" $radius_connection --blastradius" ;;
    radius/coa | radius/disconnect)
      options+=" $radius_connection --message-auth --user --acct-session-id --framed-ip --nas-ip --attribute" ;;
    idp/*)
      options+=" --preset --host --realm --app-id --app-key-env --timeout --user --ca-file"
      case $action in
        password) options+=" --password-env" ;;
        pin) options+=" --pin-env" ;;
        otp | yubikey) options+=" --otp-env" ;;
      esac ;;
    ciam/alive) options+=" $ciam_service" ;;
    ciam/session) options+=" $ciam_service --client-id --client-secret-env --user" ;;
    ciam/password) options+=" $ciam_service --client-id --client-secret-env --user --password-env" ;;
    presets/export) options+=" --force --without-secrets" ;&
    presets/import)
      if [[ $cur != -* ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
        return
      fi ;;
  esac
  COMPREPLY=($(compgen -W "$options" -- "$cur"))
}
complete -F _talvane_cli talvane-cli
