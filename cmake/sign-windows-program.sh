#!/usr/bin/env bash
# Signs Windows programs with Authenticode (osslsigncode, SHA-256, described
# as "tovmere"), with the publisher's key that the environment names when the
# packages are made:
#
#   TOVMERE_SIGN_PKCS12          the PKCS#12 file: the code-signing certificate, its chain
#                                and its private key
#   TOVMERE_SIGN_PASSWORD_FILE   optional: a file whose first line is that file's password
#   TOVMERE_SIGN_TIMESTAMP_URL   optional: an RFC 3161 time-stamping service
#
#   sign-windows-program.sh check                    the key opens and is meant for code signing
#   sign-windows-program.sh sign FILE [PACKAGE...]   signs FILE in place
#
# When FILE cannot be signed, FILE and the PACKAGEs are removed: no unsigned
# program is left where a signed one was expected, and no package of a set of
# which another part could not be signed.
#
# The password reaches openssl and osslsigncode through a pipe, never a command
# line or a file of its own, and nothing here prints it.
set -uo pipefail

# What a failed signing removes: the file to sign and the packages of its set.
discarded=()
case ${1:-} in
check) ;;
sign)
  [ $# -ge 2 ] || {
    echo "usage: sign-windows-program.sh sign FILE [PACKAGE...]" >&2
    exit 2
  }
  discarded=("${@:2}")
  ;;
*)
  echo "usage: sign-windows-program.sh check | sign FILE [PACKAGE...]" >&2
  exit 2
  ;;
esac

fail() {
  echo "tovmere signing: $*" >&2
  [ ${#discarded[@]} -eq 0 ] || rm -f "${discarded[@]}"
  exit 1
}

key=${TOVMERE_SIGN_PKCS12:-}
password_file=${TOVMERE_SIGN_PASSWORD_FILE:-}
timestamp_url=${TOVMERE_SIGN_TIMESTAMP_URL:-}

[ -n "$key" ] || fail "TOVMERE_SIGN_PKCS12 names no key file"
for tool in osslsigncode openssl; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (Debian: apt install $tool, or run ./setup.sh --tests)"
done
[ -f "$key" ] || fail "the key file $key (TOVMERE_SIGN_PKCS12) does not exist"
[ -r "$key" ] || fail "the key file $key (TOVMERE_SIGN_PKCS12) cannot be read"

password=""
if [ -n "$password_file" ]; then
  if [ ! -f "$password_file" ] || [ ! -r "$password_file" ]; then
    fail "the password file $password_file (TOVMERE_SIGN_PASSWORD_FILE) cannot be read"
  fi
  IFS= read -r password <"$password_file" || true
  password=${password%$'\r'}
fi

# The certificate that belongs to the private key, as PEM. A PKCS#12 file
# exported by older Windows is encrypted with algorithms OpenSSL 3 keeps in
# its legacy provider.
key_certificate() {
  local legacy
  for legacy in "" -legacy; do
    printf '%s\n' "$password" |
      openssl pkcs12 $legacy -in "$key" -clcerts -nokeys -passin stdin 2>/dev/null && return 0
  done
  return 1
}

check() {
  local certificate usage subject
  if ! certificate=$(key_certificate); then
    if [ -n "$password_file" ]; then
      fail "the key file $key (TOVMERE_SIGN_PKCS12) does not open with the password in $password_file" \
        "(TOVMERE_SIGN_PASSWORD_FILE): wrong password, or not a PKCS#12 file"
    fi
    fail "the key file $key (TOVMERE_SIGN_PKCS12) does not open without a password: set" \
      "TOVMERE_SIGN_PASSWORD_FILE to a file holding it, or check that it is a PKCS#12 file"
  fi
  [ -n "$certificate" ] || fail "the key file $key (TOVMERE_SIGN_PKCS12) holds no certificate for its private key"
  subject=$(openssl x509 -noout -subject -nameopt oneline <<<"$certificate" 2>/dev/null)
  subject=${subject#subject=}
  usage=$(openssl x509 -noout -ext extendedKeyUsage <<<"$certificate" 2>/dev/null)
  grep -q 'Code Signing' <<<"$usage" ||
    fail "the certificate in $key (TOVMERE_SIGN_PKCS12, ${subject:-no subject}) is not meant for code signing:" \
      "its extended key usage does not include Code Signing"
}

sign() {
  local file=$1
  local signed=$file.signing
  local options=(-pkcs12 "$key" -h sha256 -n tovmere)
  [ -n "$password" ] && options+=(-readpass /dev/stdin)
  [ -n "$timestamp_url" ] && options+=(-ts "$timestamp_url")
  rm -f "$signed"
  if printf '%s' "$password" | osslsigncode sign "${options[@]}" -in "$file" -out "$signed" >/dev/null &&
    mv -f "$signed" "$file"; then
    return 0
  fi
  rm -f "$signed"
  fail "could not sign $file${timestamp_url:+ (with a time stamp from $timestamp_url)}"
}

if [ "$1" = check ]; then
  check
else
  sign "$2"
fi
