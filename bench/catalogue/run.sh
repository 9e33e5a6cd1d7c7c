#!/bin/sh
# Catalogue benchmarks, each side by side with the reference tools in one hyperfine run:
#  1. GetXml from a file URL on a sealed 10,000-item catalogue (3 files + 1 installer per item)
#     against the OpenSSL command line decrypting the same envelope (base64 decode, pkeyutl, enc);
#     peak memory of both reported.
#  2. check_sys over 1,000 items x 3 files x 1 MiB against md5sum over the same 3,000 files.
# Usage: bench/catalogue/run.sh [BUILD_DIR]   (the build must have catalogue_bench and
# tarnivel-catalogue). Everything is made in a temporary folder; HOME points there too.
set -eu
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
bench="$build/bin/catalogue_bench"
tool="$build/bin/tarnivel-catalogue"
items=${CATALOGUE_ITEMS:-10000}
check_items=${CHECK_ITEMS:-1000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config" \
  XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$HOME" "$work/resources/resource" "$work/files"

echo "== making a 4096-bit key and a sealed $items-item catalogue"
openssl genrsa -out "$work/key.pem" 4096 2>/dev/null
openssl rsa -in "$work/key.pem" -traditional -outform DER -out "$work/resources/catalogue-key.der" 2>/dev/null
openssl rsa -in "$work/key.pem" -pubout -out "$work/public.pem" 2>/dev/null
"$bench" make-catalogue "$items" > "$work/catalogue.xml"
"$tool" seal --public-key "$work/public.pem" < "$work/catalogue.xml" > "$work/catalogue.txt"
ls -l "$work/catalogue.xml" "$work/catalogue.txt" | awk '{print "   " $5 " bytes  " $9}'

# The command-line decryption of the same envelope. The material is 32 bytes, so the AES key is
# the material itself and the IV its first 16 bytes.
cat > "$work/cli-decrypt.sh" <<CLI
#!/bin/sh
set -eu
cd "$work"
openssl base64 -d -A -in catalogue.txt -out envelope.bin
head -c 512 envelope.bin > rsa.bin
tail -c +513 envelope.bin > aes.bin
openssl pkeyutl -decrypt -inkey resources/catalogue-key.der -keyform DER \
  -pkeyopt rsa_padding_mode:pkcs1 -in rsa.bin -out material.bin
key=\$(od -An -tx1 -v material.bin | tr -d ' \n')
iv=\$(head -c 16 material.bin | od -An -tx1 -v | tr -d ' \n')
openssl enc -d -aes-256-cbc -K "\$key" -iv "\$iv" -in aes.bin -out cli-catalogue.xml
CLI
chmod +x "$work/cli-decrypt.sh"
"$work/cli-decrypt.sh"
cmp "$work/cli-catalogue.xml" "$work/catalogue.xml"

# configurl points GetXml at the sealed file.
printf '%s\n' "{\"message\":{\"methodName\":\"save_setting\",\"params\":\"configurl\",\"params1\":\"file://$work/catalogue.txt\"}}" |
  "$build/bin/tarnivel-bridge" --no-load >/dev/null 2>&1
"$bench" load "$work/resources"

echo "== GetXml (decrypt + parse) vs OpenSSL command-line decryption"
hyperfine -N --warmup 2 --runs 20 --export-json "$work/load.json" \
  -n getxml "$bench load $work/resources" \
  -n openssl-cli "$work/cli-decrypt.sh" 2>&1 | grep -v '^ *$'
# Mean wall times of the first and second command, and their ratio.
ratio() {
  grep -o '"mean": *[0-9.e+-]*' "$1" | awk -F: '{ t[NR] = $2 } END {
    printf "   ratio %.3f s / %.3f s = %.2f\n", t[1], t[2], t[1] / t[2] }'
}
ratio "$work/load.json"
echo "   in-process GetXml times:"
for i in 1 2 3; do "$bench" load "$work/resources" 2>&1 | grep GetXml | sed 's/^/     /'; done
echo "   peak memory (maximum resident set size):"
/usr/bin/time -f "     getxml       %M KiB" "$bench" load "$work/resources" 2>&1 | grep KiB
for step in "openssl base64 -d -A -in $work/catalogue.txt -out $work/envelope.bin" \
            "openssl enc -d -aes-256-cbc -K 00 -iv 00 -nopad -in $work/aes.bin -out /dev/null"; do
  /usr/bin/time -f "     %M KiB  $(echo "$step" | cut -d' ' -f1-3)" sh -c "$step" 2>&1 | grep KiB
done

echo "== check_sys over $check_items items x 3 files x 1 MiB vs md5sum"
"$bench" make-files "$work/files" "$check_items"
"$bench" check-sys "$work/files/catalogue.xml" comp
hyperfine --warmup 1 --runs 5 --export-json "$work/check.json" \
  -n check_sys "$bench check-sys $work/files/catalogue.xml comp" \
  -n md5sum "md5sum $work/files/*.bin > /dev/null" 2>&1 | grep -v '^ *$'
ratio "$work/check.json"
