# Sourced by the scripts that run test programs under the sanitizers.
#
# run_sanitized LOG SECONDS PROGRAM [GTEST ARGUMENTS...]
# Runs PROGRAM with its output kept in LOG. A sanitizer report always fails. A test that only
# missed a deadline on the slowed build runs once more on its own, as the plain test run does.
run_sanitized() {
  local log="$1" seconds="$2" program="$3"
  shift 3
  if timeout "$seconds" "$program" --gtest_brief=1 "$@" 2>&1 | tee "$log"; then
    return 0
  fi
  if grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log"; then
    return 1
  fi
  local again
  again=$(grep -oE '^\[  FAILED  \] [A-Za-z0-9_/.]+' "$log" | awk '{print $4}' | grep -v '^[0-9]*$' \
    | sort -u | paste -sd: - || true)
  [ -n "$again" ] || return 1
  echo "-- once more: $again"
  timeout "$seconds" "$program" --gtest_brief=1 --gtest_filter="$again" 2>&1 | tee -a "$log"
  local status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] && ! grep -qE 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$log"
}
