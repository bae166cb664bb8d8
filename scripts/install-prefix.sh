# The folder `make install` and `make uninstall` work in, from DESTDIR and
# PREFIX as written: sourced by both after who-else-may-change.sh, whose
# rule it judges the walk by. The installed launcher needs none of it.

# Sets root to the one folder DESTDIR and PREFIX ($2, $3) name together:
# made absolute as CMake takes them (from the current folder), then walked
# as written (walk_as_written). Where the install cannot carry them, as
# written or as the folder the walk reached through the user's own links,
# says so after "$1: " and fails, before anything is written; where the
# walk is refused, sets why and fails, with root the folder as written.
install_folders() {
  why=
  if ! uncarried "$2$3"; then
    root=${2:+$(absolute "$2")}$(absolute "$3")
    if walk_as_written "$root"; then
      uncarried "$root" || return 0
    else
      [ -n "$why" ] && return 1
      held='".." after a folder that is not there' because='the install would make that folder outside the prefix'
    fi
  fi
  printf '%s: a PREFIX or DESTDIR that holds %s cannot be used: %s\n' "$1" "$held" "$because" >&2
  return 1
}

# Whether FOLDER holds what the install cannot carry; where it does, sets
# held to it and because to why. CMake, which is handed the folder, would
# make folders outside it with no record of them.
uncarried() {
  case $1 in
    *'
'*) held='a newline' because='the list of what is installed holds a name a line' ;;
    *'\'*) held='"\"' because='CMake, which installs, reads it as "/"' ;;
    *';'*) held='";"' because='CMake, which installs, reads it as a list of names' ;;
    *) return 1 ;;
  esac
}

# Walks PATH (absolute) a name at a time from the root, as the kernel
# would, judging every entry it passes by the rule: a link is followed only
# where it is this user's or root's (at most 40 of them), and ".." goes up
# from the folder reached. Sets root to the folder the walk ended on,
# named without links, followed by the names past it that are not there;
# or sets why (a refusal as who-else-may-change.sh prints one, or of the
# kind "their-link", a link of another user) and fails (with why empty for
# a ".." past a name not there).
walk_as_written() {
  set -- "$1" '' '' 0
  why=$(status_refusal / "$(LC_ALL=C stat -c '%u %f' / 2>/dev/null)") || return 1
  while [ -n "$1" ]; do
    name=${1%%/*}
    case $1 in
      */*) set -- "${1#*/}" "$2" "$3" "$4" ;;
      *) set -- '' "$2" "$3" "$4" ;;
    esac
    case $name in
      '' | .) continue ;;
      ..) [ -n "$3" ] && return 1
          set -- "$1" "${2%/*}" '' "$4"
          continue ;;
    esac
    if [ -n "$3" ]; then
      set -- "$1" "$2" "$3/$name" "$4"
      continue
    fi
    entry=$2/$name
    status=$(LC_ALL=C stat -c '%u %f' -- "$entry" 2>/dev/null) || status=
    if [ -z "$status" ]; then
      if [ -e "$entry" ] || [ -L "$entry" ]; then
        why="unseen $entry cannot be looked at"
        return 1
      fi
      set -- "$1" "$2" "/$name" "$4"
      continue
    fi
    if [ $((0x${status#* } & 0xF000)) -eq $((0xA000)) ]; then
      if [ "${status% *}" != "$this_user" ] && [ "${status% *}" != 0 ]; then
        why="their-link $entry is a link of another user"
        return 1
      fi
      target=$(readlink -- "$entry") && [ "$4" -lt 40 ] || {
        why="unseen $entry cannot be looked at"
        return 1
      }
      case $target in
        /*) set -- "$target/$1" '' '' $(($4 + 1)) ;;
        *) set -- "$target/$1" "$2" '' $(($4 + 1)) ;;
      esac
      continue
    fi
    why=$(status_refusal "$entry" "$status" '') || return 1
    set -- "$1" "$entry" '' "$4"
  done
  root=$2$3
  root=${root:-/}
}

absolute() {
  case $1 in
    /*) printf '%s' "$1" ;;
    *) printf '%s' "$PWD/$1" ;;
  esac
}
