#!/bin/bash
# A web browser stand-in for the fake sign-in: follows the authorize page's
# redirect and hands the kelvotasks:// callback to the running program, as a
# browser does through the desktop file. Use it as BROWSER=<this script>, with
# KELVO_EXE naming the program (default: kelvo on the PATH).
set -euo pipefail
callback=$(curl -s -o /dev/null -w '%{redirect_url}' "$1")
exec "${KELVO_EXE:-kelvo}" "$callback"
