# Sourced by the script tests: `check what expected got` notes a difference in `fail`.
fail=0
check() {  # what, expected, got
  if [ "$2" != "$3" ]; then
    echo "$1: expected '$2', got '$3'"
    fail=1
  fi
}
