#!/usr/bin/env bash
# A throw-away certificate authority and a code-signing certificate it issued, for one test run:
# writes ca.pem, ca.key, sign.pem, sign.key and chain.pem (the signer, then the authority) into DIR.
# Usage: test-ca.sh DIR
set -euo pipefail
out=${1:?a folder for the certificates}
mkdir -p "$out"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=quorvane test CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$out/ca.key" -out "$out/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=quorvane test signer" -keyout "$out/sign.key" \
    -out "$out/sign.csr" 2>/dev/null
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" "extendedKeyUsage=codeSigning" \
    >"$out/sign.ext"
openssl x509 -req -in "$out/sign.csr" -CA "$out/ca.pem" -CAkey "$out/ca.key" -CAcreateserial -days 2 \
    -extfile "$out/sign.ext" -out "$out/sign.pem" 2>/dev/null
cat "$out/sign.pem" "$out/ca.pem" >"$out/chain.pem"
