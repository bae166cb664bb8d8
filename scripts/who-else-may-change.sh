# Who besides this user and root may change an installed entry: the rule the
# launcher, `make install` and `make uninstall` apply, sourced by the last two
# and copied into the launcher when it is installed. None of them can run a
# program of the install to judge it before they know that no other account
# could have changed that program, so the rule is the host's module rule
# (platform/who_else_may_change.h) as far as the shell judges it soundly:
# every entry from the root down is this user's or root's, and neither its
# group nor others may write it; a sticky folder on the way passes. An
# entry's access list needs no reading for what may change it now: the
# group's bits of a mode with a list are the list's mask, which bounds
# every user and group it names. But a folder the install makes entries in
# hands its default list on to them, and a record another account could
# once write may hold its lines, so those two are refused where they have a
# list at all. Whether a group has no member but this user needs every
# account database, so a group's write counts as another account's.

this_user=$(id -u)

# Each refusal below is printed as a line of a word naming its kind, then
# the entry and why in words: "unseen" (the entry cannot be looked at),
# "link", "owner" (another user's), "open" (its group or others may write
# it), "listed" (it has an access list); a caller chooses its own words by
# the kind alone.

# The first of the entries from the root down to PATH (absolute, without
# "." or ".." and no link on its way, as `readlink -f` or the walk below
# gives it) that another account could change, and why, printed; fails
# where there is one. With "mine", PATH itself must be this user's
# (root's will not do); with "made", PATH is a folder something is about
# to be made in, where a sticky folder does not pass: whoever may make an
# entry there may make it first. With either, PATH may have no access
# list. One `stat` looks at them all.
others_may_change() (
  asked=${2-} rest=${1#/} entry=
  set -- /
  while [ -n "$rest" ]; do
    name=${rest%%/*}
    rest=${rest#"$name"} rest=${rest#/}
    entry=$entry/$name
    set -- "$@" "$entry"
  done
  statuses=$(LC_ALL=C stat -c '%u %f' -- "$@" 2>/dev/null) || statuses=
  left=$#
  for entry; do
    left=$((left - 1))
    [ $left -eq 0 ] && last=$asked || last=
    if [ -z "$statuses" ]; then
      entry_refusal "$entry" "$last" || exit 1
      continue
    fi
    status=${statuses%%"
"*}
    statuses=${statuses#"$status"} statuses=${statuses#"
"}
    status_refusal "$entry" "$status" "$last" || exit 1
  done
  [ -z "$asked" ] || access_list_refusal "$entry"
)

# Why ENTRY's access list (or a folder's default one) could let another
# account change it or what is made in it: it has one. `ls` marks an entry
# that has one with a "+" after its mode.
access_list_refusal() {
  listed=$(LC_ALL=C ls -ld -- "$1" 2>/dev/null) || listed=
  case $listed in
    '') printf 'unseen %s cannot be looked at\n' "$1"; return 1 ;;
    ??????????+*) printf 'listed %s has an access list\n' "$1"; return 1 ;;
  esac
}

# Why another account could change ENTRY itself (no folder above it), with
# "mine" or "made" as above.
entry_refusal() {
  status_refusal "$1" "$(LC_ALL=C stat -c '%u %f' -- "$1" 2>/dev/null)" "${2-}"
}

# The same, for ENTRY of the owner and mode STATUS ("UID HEXMODE", as
# `stat -c '%u %f'` prints them; empty where it could not be looked at). A
# link, whatever it leads to, cannot be judged.
status_refusal() {
  case $2 in
    *' '*) ;;
    *) printf 'unseen %s cannot be looked at\n' "$1"; return 1 ;;
  esac
  set -- "$1" "${2% *}" $((0x${2#* })) "$3"
  if [ $(($3 & 0xF000)) -eq $((0xA000)) ]; then
    printf 'link %s is a link\n' "$1"
    return 1
  fi
  if [ "$2" != "$this_user" ] && { [ "$2" != 0 ] || [ "$4" = mine ]; }; then
    printf 'owner %s belongs to another user\n' "$1"
    return 1
  fi
  if [ $(($3 & 0x12)) -ne 0 ] && { [ $(($3 & 0xF200)) -ne $((0x4200)) ] || [ "$4" = made ]; }; then
    printf 'open %s may be written by its group or by others\n' "$1"
    return 1
  fi
}
