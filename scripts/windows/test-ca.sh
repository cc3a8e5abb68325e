#!/usr/bin/env bash
# A throw-away certificate authority and two code-signing certificates it issued, for one test run:
# writes ca.pem, ca.key, sign.pem, sign.key, chain.pem (the signer, then the authority), the same for
# a second publisher (other.pem, other.key, other-chain.pem), and sign.sha256, the SHA-256 of
# sign.pem's DER encoding (the pin fetchwick's configuration names) into DIR.
# Usage: test-ca.sh DIR
set -euo pipefail
out=${1:?a folder for the certificates}
mkdir -p "$out"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=quorvane test CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
    -keyout "$out/ca.key" -out "$out/ca.pem" 2>/dev/null
printf '%s\n' "basicConstraints=CA:FALSE" "keyUsage=critical,digitalSignature" "extendedKeyUsage=codeSigning" \
    >"$out/sign.ext"
issue() { # NAME SUBJECT CHAIN
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$2" -keyout "$out/$1.key" -out "$out/$1.csr" 2>/dev/null
    openssl x509 -req -in "$out/$1.csr" -CA "$out/ca.pem" -CAkey "$out/ca.key" -CAcreateserial -days 2 \
        -extfile "$out/sign.ext" -out "$out/$1.pem" 2>/dev/null
    cat "$out/$1.pem" "$out/ca.pem" >"$out/$3"
}
issue sign "quorvane test signer" chain.pem
issue other "another publisher" other-chain.pem
openssl x509 -in "$out/sign.pem" -outform DER | sha256sum | cut -d' ' -f1 >"$out/sign.sha256"
