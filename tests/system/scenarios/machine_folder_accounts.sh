# Several accounts share the machine-wide data folder. Each keeps its own
# results: a later account on a folder open to all falls back to its
# per-user folder, and the members of a games group (setgid folder) share
# one table. A tree or a link that another account made is never used.
needs_exports KRHScoreInit KRHScoreFInit KRHScoreGameNew3 KRHScoreGameScoreSet \
    KRHScoreGameEndOk KRHScoreValGet
[[ $(id -u) -eq 0 ]] || skip "accounts of their own need root"
command -v setpriv >/dev/null || skip "setpriv is not installed"
write_settings "$S/run" "Star Miner"
machine=$HSCORE_MACHINE_DATA_DIR
store=$(storage_folder "$machine" "Star Miner")
group=4200
chmod 0777 "$S/log"

# as UID [GROUP]: later host runs go as account UID (in GROUP, if given),
# with a home of its own below the scratch folder.
as() {
    local home=$S/users/$1
    mkdir -p "$home/.local/share" "$home/.config"
    chown -R "$1:$1" "$home"
    AS_USER=(setpriv --reuid="$1" --regid="$1")
    if [[ -n ${2-} ]]; then AS_USER+=(--groups="$2"); else AS_USER+=(--clear-groups); fi
    AS_USER+=(env HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config")
    "${AS_USER[@]}" test -x "$S/run" -a -r "$LIB" -a -x "$HOST" || skip "account $1 cannot reach $S"
}
user_store() { storage_folder "$S/users/$1/.local/share" "Star Miner"; }
# play SCORE: one game of mode 0 ranked and the table saved.
play() {
    host init 5 1 Nobody new game 3 0 score-set "$1" end finit
    expect_line "$OUT" "finit 1"
}
fresh_machine_folder() {
    rm -rf "$machine" "$S/users"
    mkdir -m "$1" "$machine"
    [[ -z ${2-} ]] || chgrp "$2" "$machine"
    chmod "$1" "$machine"
}

# A folder open to all: the first account's tree is its own (0755), so the
# second keeps its results in its per-user folder.
fresh_machine_folder 0777
as 4201
play 500
expect_file "$store/HScoreDll.sav"
as 4202
play 300
expect_file "$(user_store 4202)/HScoreDll.sav"
host init 5 1 Nobody value 0 0
expect_line "$OUT" "value 0 0 300"
as 4201
host init 5 1 Nobody value 0 0 value 1 0
expect_line "$OUT" "value 0 0 500"
expect_line "$OUT" "value 1 0 0"

# A setgid folder of a games group: folders 02775 and files 0664 of the
# group, and both members rank into one table.
fresh_machine_folder 02775 "$group"
as 4201 "$group"
play 500
as 4202 "$group"
play 300
expect_absent "$(user_store 4202)"
as 4201 "$group"
host init 5 1 Nobody value 0 0 value 1 0 new saved 2 0 score-set 42 save Slot
expect_line "$OUT" "value 0 0 500"
expect_line "$OUT" "value 1 0 300"
expect_line "$OUT" "save 1"
# A saved game of one member is resumed, and replaced, by the other.
as 4202 "$group"
host init 5 1 Nobody load 0 Slot score score-set 43 save Slot
expect_line "$OUT" "load 1"
expect_line "$OUT" "score 42"
expect_line "$OUT" "save 1"
as 4201 "$group"
host init 5 1 Nobody load 0 Slot score
expect_line "$OUT" "score 43"
for level in "$machine/Zenthari" "$machine/Zenthari/HScoreDll" "$store"; do
    [[ $(stat -c '%a %g' "$level") == "2775 $group" ]] ||
        fail "$level is $(stat -c '%a %g' "$level"), expected 2775 $group"
done
for file in "$store/HScoreDll.sav" "$store/HScoreDll_Slot.sav"; do
    [[ $(stat -c '%a %g' "$file") == "664 $group" ]] ||
        fail "$file is $(stat -c '%a %g' "$file"), expected 664 $group"
done

# A tree that another account made, open to all: the victim does not use it.
fresh_machine_folder 0777
mkdir -p "$store"
chown -R 4203:4203 "$machine/Zenthari"
chmod -R 0777 "$machine/Zenthari"
as 4201
play 700
expect_absent "$store/HScoreDll.sav"
expect_file "$(user_store 4201)/HScoreDll.sav"

# A link at the game's folder in the group's shared tree, made by another
# member, into the victim's own settings: nothing is written through it.
fresh_machine_folder 02775 "$group"
mkdir -m 02775 "$machine/Zenthari" "$machine/Zenthari/HScoreDll"
chgrp "$group" "$machine/Zenthari" "$machine/Zenthari/HScoreDll"
as 4201 "$group"
setpriv --reuid=4203 --regid=4203 --groups="$group" ln -s "$S/users/4201/.config" "$store"
play 800
[[ -z $(ls -A "$S/users/4201/.config") ]] || fail "a file was written through the link"
expect_file "$(user_store 4201)/HScoreDll.sav"
