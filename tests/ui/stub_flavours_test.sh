#!/bin/sh
# Both flavours of the stub fit the trailer, which reaches at most 655,605 bytes into the file;
# the console flavour depends on no X library, the native one carries FLTK inside itself.
#
#   stub_flavours_test.sh CONSOLE_STUB NATIVE_STUB
#
# The stubs are built for size and without sanitizers in every configuration.
set -eu

console=$1
native=$2

limit=655605
status=0
for stub in "$console" "$native"; do
  size=$(wc -c <"$stub")
  echo "$stub: $size bytes (limit $limit)"
  if [ "$size" -gt $limit ]; then
    echo "FAIL: $stub is larger than the trailer can pass"
    status=1
  fi
done

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
if needed "$console" | grep -E '^lib(X|fltk|fontconfig|xcb)'; then
  echo "FAIL: the console flavour depends on the X libraries above"
  status=1
fi
if needed "$native" | grep -E '^libfltk'; then
  echo "FAIL: the native flavour loads FLTK instead of carrying it"
  status=1
fi
needed "$native" | grep -q '^libX11\.' || {
  echo "FAIL: the native flavour does not use the X library"
  status=1
}
exit $status
