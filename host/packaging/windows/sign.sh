#!/usr/bin/env bash
# Signs a Windows executable in place with Authenticode (SHA-256), with osslsigncode.
#   sign.sh PKCS12 PASSWORD_FILE TIMESTAMP_URL FILE
# The password is read from PASSWORD_FILE by osslsigncode itself; it never appears on a command
# line. TIMESTAMP_URL may be empty (no timestamp).
set -euo pipefail
pkcs12=$1 password_file=$2 timestamp=$3 file=$4
command -v osslsigncode >/dev/null || { echo "sign: needs osslsigncode (Debian package 'osslsigncode')" >&2; exit 1; }
args=(sign -pkcs12 "$pkcs12" -readpass "$password_file" -h sha256 -n "岫禾AI" -i "https://xiuhe.ai/")
[ -n "$timestamp" ] && args+=(-ts "$timestamp")
tmp="$file.signing.$$"  # osslsigncode writes a new file; it never overwrites one
rm -f "$tmp"
trap 'rm -f "$tmp"' EXIT
osslsigncode "${args[@]}" -in "$file" -out "$tmp" >/dev/null
mv -f "$tmp" "$file"
trap - EXIT
echo "signed $(basename "$file")"
