# shellcheck shell=bash
# Shared helpers of the play and test commands, sourced by play.sh and test.sh.

# How many jobs to build and test with: the processors of this machine (2 when unknown).
jobs_count() { nproc 2>/dev/null || echo 2; }
