#!/bin/bash
# terminal_test.sh SOURCE-DIR BUILD-DIR
#
# The README's start command as a user meets it: run in a tmux terminal with
# a UTF-8 locale, "pressure" typed, the screen must show the prompt, the
# header and labelled results in readable Chinese, and Ctrl-D must end it.
# It uses its own tmux server and its own copy of the sample dictionary, so
# it may run beside any other test, and leaves no process behind.
set -u
src=$1 build=$2

screen=""
fail() {
  echo "FAIL: $*"
  if [ -n "$screen" ]; then printf -- '--- screen:\n%s\n---\n' "$screen"; fi
  exit 1
}

for p in tmux luit xfonts-encodings; do
  dpkg -s "$p" >/dev/null 2>&1 || fail "package $p is missing (test.sh installs it)"
done
grep -qx '    ./start.sh' "$src/README.md" || fail "README.md no longer starts quor with ./start.sh"

work=$(mktemp -d) || fail "mktemp failed"
socket=quor-terminal-$$
tm() { tmux -L "$socket" "$@"; }
trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

mkdir "$work/dict" && cp "$build"/dict/*.quor "$work/dict/" ||
  fail "no sample dictionary in $build/dict"
# A pane whose program ended stays, so its last screen (a failed build, say)
# can still be shown.
printf 'set -g remain-on-exit on\n' >"$work/tmux.conf"

unset TMUX
export LC_ALL=C.UTF-8
# Tall enough that a whole query's output stays on the screen. The pane's
# shell keeps start.sh's exit status: tmux may be slow to reap its program.
tm -f "$work/tmux.conf" new-session -d -s quor -x 120 -y 120 \
  "'$src/start.sh' '$build' '$work/dict'; echo \$? >'$work/status'" ||
  fail "tmux did not start"

prompt='请输入要查询的词汇(Please input the keyword):'

capture() { screen=$(tm capture-pane -p -t quor 2>/dev/null); }
last_line() { printf '%s\n' "$screen" | grep -v '^[[:space:]]*$' | tail -n 1; }
# until SECONDS CONDITION...: captures the screen until CONDITION holds.
until_screen() {
  local deadline=$((SECONDS + $1))
  shift
  while :; do
    capture
    "$@" && return 0
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}
shows() { [[ $screen == *"$1"* ]]; }
query_done() { shows '++++++共找到' && [[ $(last_line) == "$prompt"* ]]; }
ended() { [[ -s $work/status ]]; }

until_screen 120 shows "$prompt" || fail "no prompt"
tm send-keys -t quor pressure Enter
until_screen 60 query_done || fail "the query did not finish"

shows '您查找的词汇为(Keyword):pressure' || fail "no header"
shows '[普通词汇最多输出20个,科技词汇最多输出200个]' || fail "no header"
shows '<普通词汇>|pressure| n. 压力；压强' || fail "no common-vocabulary entry"
labels=$(printf '%s\n' "$screen" | grep -o '^<[^>]*词汇>[^<]*pressure' | sed 's/>.*/>/' | sort -u)
(($(printf '%s\n' "$labels" | grep -vc '<普通词汇>') >= 3)) ||
  fail "fewer than three other vocabularies: $labels"
shows '打开文件' && fail "a data file could not be opened"

tm send-keys -t quor C-d
until_screen 20 ended || fail "Ctrl-D did not end quor"
status=$(cat "$work/status")
[[ $status == 0 ]] || fail "quor ended with status $status"
echo "ok"
