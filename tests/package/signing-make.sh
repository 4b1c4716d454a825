#!/usr/bin/env bash
# Makes the signed Windows packages once, as a publisher does, for the tests
# that read them: a throwaway publisher's key (a self-signed code-signing
# certificate in a PKCS#12 file, under a password made afresh), and cpack with
# that key in the environment.
#
# usage: signing-make.sh CMAKE CPACK CPACK_CONFIG FOLDER
#
# FOLDER/key holds the certificate (certificate.pem, the one to verify
# against), the key (publisher.p12), its password (password) and a second key
# whose certificate is meant for web servers (web-server.p12); FOLDER/packages
# the zip and the setup, FOLDER/cpack.log what cpack printed, and
# FOLDER/unpacked the zip's contents.
set -euo pipefail
cmake=$1 cpack=$2 config=$3 folder=$4

rm -rf "$folder"
mkdir -p "$folder/key" "$folder/unpacked"
key=$folder/key

# The password goes to openssl through its own file, never a command line.
openssl rand -hex 16 | sed 's/^/test-password-/' >"$key/password"
make_key() { # name extended-key-usage
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=tovmere test publisher/O=Tovmere" \
    -addext "extendedKeyUsage=$2" -addext "keyUsage=digitalSignature" \
    -keyout "$key/$1.key.pem" -out "$key/$1.pem" 2>/dev/null
  openssl pkcs12 -export -in "$key/$1.pem" -inkey "$key/$1.key.pem" -out "$key/$1.p12" \
    -passout "file:$key/password"
  rm "$key/$1.key.pem"
}
make_key publisher codeSigning
make_key web-server serverAuth
mv "$key/publisher.pem" "$key/certificate.pem"

export TOVMERE_SIGN_PKCS12=$key/publisher.p12 TOVMERE_SIGN_PASSWORD_FILE=$key/password
unset TOVMERE_SIGN_TIMESTAMP_URL
if ! "$cpack" -G "ZIP;NSIS" --config "$config" -B "$folder/packages" >"$folder/cpack.log" 2>&1; then
  cat "$folder/cpack.log"
  echo "FAIL: cpack made no signed packages"
  exit 1
fi
cd "$folder/unpacked"
"$cmake" -E tar xf "$folder/packages"/*.zip
