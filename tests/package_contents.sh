#!/usr/bin/env bash
# Checks the Debian packages in BUILD_DIR/package-test: each package's files,
# the dependencies (dpkg-shlibdeps' and those between the packages), the
# shlibs and triggers of the library package and the pkg-config file.
# The version comes from the changelog, the files from the multiarch triplet.
# Usage: tests/package_contents.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
out=$build/package-test
version=$(dpkg-parsechangelog -l "$src/cmake/debian/changelog" -S Version)
upstream=${version%-*}
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
lib=./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
fail() { echo "$*"; exit 1; }

docs() { echo "./usr/share/doc/$1/changelog.Debian.gz ./usr/share/doc/$1/copyright"; }
declare -A files=(
  [libzidovave1]="$lib/libzidovave.so.1 $lib/libzidovave.so.$upstream $(docs libzidovave1)"
  [libzidovave-dev]="./usr/include/zidovave/zidovave.h $lib/libzidovave.so $lib/pkgconfig/zidovave.pc
                     $lib/cmake/ZidOvave/ZidOvaveConfig.cmake $lib/cmake/ZidOvave/ZidOvaveConfigVersion.cmake
                     $lib/cmake/ZidOvave/ZidOvaveTargets.cmake $lib/cmake/ZidOvave/ZidOvaveTargets-CONFIG.cmake
                     $(docs libzidovave-dev)"
  [zidovave-tools]="./usr/bin/zidovave ./usr/share/man/man1/zidovave.1.gz $(docs zidovave-tools)
                    ./usr/share/doc/zidovave-tools/README.md.gz ./usr/share/doc/zidovave-tools/examples/README.md
                    ./usr/share/doc/zidovave-tools/examples/CMakeLists.txt
                    ./usr/share/doc/zidovave-tools/examples/decode_recording.cpp"
)
# Relations each package's Depends must hold, separated by ";" (dpkg-shlibdeps
# adds Debian's libraries).
declare -A depends=(
  [libzidovave1]="libc6;libstdc++6;libfaad2;libspeexdsp1;libavcodec;libmpg123;libsoxr0;libopencore-amrnb0"
  [libzidovave-dev]="libzidovave1 (= $version)"
  [zidovave-tools]="libzidovave1 (>= $version);libpng16-16;libstdc++6"
)

for package in libzidovave1 libzidovave-dev zidovave-tools; do
  deb=$out/${package}_${version}_$arch.deb
  [ -f "$deb" ] || fail "no $deb"
  # Every file and link but the directories, exactly; the CMake targets'
  # per-configuration file is named after the build type.
  actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's/ZidOvaveTargets-[a-z]*\.cmake/ZidOvaveTargets-CONFIG.cmake/' | sort)
  expected=$(tr -s ' \n' '\n' <<<"${files[$package]}" | sed '/^$/d' | sort)
  [ "$actual" = "$expected" ] || fail "$package holds:"$'\n'"$actual"$'\n'"not:"$'\n'"$expected"
  [ "$(dpkg-deb -f "$deb" Source)" = zidovave ] || fail "$package is not built from source zidovave"
  description=$(dpkg-deb -f "$deb" Description)
  [ "$(wc -l <<<"$description")" -gt 1 ] || fail "$package has no extended description"
  package_depends=$(dpkg-deb -f "$deb" Depends)
  echo "$package: Depends: $package_depends"
  IFS=';' read -ra wanted <<<"${depends[$package]}"
  for relation in "${wanted[@]}"; do
    grep -qF -- "$relation" <<<"$package_depends" || fail "$package: Depends lacks $relation"
  done
done

# The Python package, where the build has one: the package in the place
# Debian's python3 searches, over the library of the same version.
python_deb=$out/python3-zidovave_${version}_$arch.deb
if [ -f "$python_deb" ]; then
  held=$(dpkg-deb -c "$python_deb" | awk '{print $6}')
  for file in __init__.py __main__.py batch.py errors.py pool.py py.typed '_zidovave\.cpython-.*\.so'; do
    grep -qx "./usr/lib/python3/dist-packages/zidovave/$file" <<<"$held" \
      || fail "python3-zidovave lacks usr/lib/python3/dist-packages/zidovave/$file"
  done
  # Byte-compiled at install, and cleaned at removal, as Debian's Python packages are.
  scripts=$build/package-test/python-control
  rm -rf "$scripts"
  dpkg-deb -e "$python_deb" "$scripts"
  grep -qx $'\tpy3compile -p python3-zidovave' "$scripts/postinst" || fail "python3-zidovave: postinst compiles nothing"
  grep -qx $'\tpy3clean -p python3-zidovave' "$scripts/prerm" || fail "python3-zidovave: prerm cleans nothing"
  python_depends=$(dpkg-deb -f "$python_deb" Depends)
  for relation in "libzidovave1 (= $version)" python3-numpy; do
    grep -qF -- "$relation" <<<"$python_depends" || fail "python3-zidovave: Depends lacks $relation"
  done
fi

# The library package: shlibs with ">=" the version, the ldconfig trigger
# and no maintainer scripts.
control=$build/package-test/control
rm -rf "$control"
dpkg-deb -e "$out/libzidovave1_${version}_$arch.deb" "$control"
[ "$(cat "$control/shlibs")" = "libzidovave 1 libzidovave1 (>= $version)" ] || fail "shlibs: $(cat "$control/shlibs")"
[ "$(cat "$control/triggers")" = "activate-noawait ldconfig" ] || fail "triggers: $(cat "$control/triggers")"
for script in preinst postinst prerm postrm; do
  [ ! -e "$control/$script" ] || fail "libzidovave1 has a $script script"
done

# The pkg-config file: absolute prefix, the full upstream version.
tree=$build/package-test/dev
rm -rf "$tree"
dpkg-deb -x "$out/libzidovave-dev_${version}_$arch.deb" "$tree"
pc=$tree/$lib/pkgconfig/zidovave.pc
grep -qx 'prefix=/usr' "$pc" || fail "zidovave.pc: $(grep '^prefix=' "$pc")"
[ "$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --modversion zidovave)" = "$upstream" ] \
  || fail "zidovave.pc: version is not $upstream"
[ "$(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --variable=libdir zidovave)" = "/${lib#./}" ] \
  || fail "zidovave.pc: libdir is not /${lib#./}"
# The tool's documents: the README as it is, the examples, and a manual page
# with a section for every command, the batch job and Python.
tools=$build/package-test/tools
rm -rf "$tools"
dpkg-deb -x "$out/zidovave-tools_${version}_$arch.deb" "$tools"
doc=$tools/usr/share/doc/zidovave-tools
cmp -s <(zcat "$doc/README.md.gz") "$src/README.md" || fail "zidovave-tools: README.md.gz is not the README"
for example in README.md CMakeLists.txt decode_recording.cpp; do
  cmp -s "$doc/examples/$example" "$src/examples/$example" || fail "zidovave-tools: examples/$example differs"
done
manual=$(zcat "$tools/usr/share/man/man1/zidovave.1.gz")
for heading in '.SH COMMANDS' '.SH "BATCH CONVERSION"' '.SH PYTHON' '.SS "info"' '.SS "decode"' '.SS "encode"' \
               '.SS "denoise"' '.SS "spectrogram"'; do
  grep -qxF -- "$heading" <<<"$manual" || fail "zidovave(1) lacks $heading"
done
grep -qF -- "python3 -m zidovave batch" <<<"$manual" || fail "zidovave(1): the batch section is empty"
grep -qF -- "import zidovave" <<<"$manual" || fail "zidovave(1): the Python section is empty"
echo "packages: files, dependencies, shlibs, trigger, pkg-config file and documents as expected"
