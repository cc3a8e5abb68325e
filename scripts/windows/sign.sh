#!/usr/bin/env bash
# Signs Windows executables in place with Authenticode (osslsigncode, SHA-256), with the certificate
# chain and key in $QUORVANE_WINDOWS_SIGN_CERT and $QUORVANE_WINDOWS_SIGN_KEY (PEM files), and a
# timestamp from $QUORVANE_WINDOWS_SIGN_TIMESTAMP when set. Usage: sign.sh FILE...
set -euo pipefail
: "${QUORVANE_WINDOWS_SIGN_CERT:?a PEM certificate (chain) to sign with}"
: "${QUORVANE_WINDOWS_SIGN_KEY:?the PEM key of that certificate}"
timestamp=()
[ -n "${QUORVANE_WINDOWS_SIGN_TIMESTAMP:-}" ] && timestamp=(-ts "$QUORVANE_WINDOWS_SIGN_TIMESTAMP")
for file in "$@"; do
    osslsigncode sign -certs "$QUORVANE_WINDOWS_SIGN_CERT" -key "$QUORVANE_WINDOWS_SIGN_KEY" -h sha256 \
        -n "quorvane" -i "https://quorvane.example.org/" "${timestamp[@]}" -in "$file" -out "$file.signed" >/dev/null
    mv -f "$file.signed" "$file"
done
