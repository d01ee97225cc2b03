#!/usr/bin/env bash
# exe-hardening.sh OBJDUMP EXE...
# What Windows' loader reads from the header: ASLR (with high-entropy
# addresses for a 64-bit program) and NX; the imports, which name KnownDLLs
# only (Windows' own, which it always takes from System32: any other DLL
# named by an import is looked for in the program's folder first, before
# the program can say otherwise), so the stack protector's runtime is
# linked in, ours, whose canary needs no cryptographic provider; and, where
# the symbols are kept, that runtime itself.
set -uo pipefail
objdump=$1
shift
failed=0
fail() { echo "FAILED: $*"; failed=1; }
# HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs, the
# entries Windows 7 to 11 all have.
known_dlls="advapi32 comdlg32 gdi32 imagehlp imm32 kernel32 msctf msvcrt normaliz nsi ole32 oleaut32
            psapi rpcrt4 sechost setupapi shell32 shlwapi user32 wldap32 ws2_32"

for exe in "$@"; do
    header=$("$objdump" -p "$exe") || { fail "$objdump cannot read $exe"; continue; }
    wanted=(DYNAMIC_BASE NX_COMPAT)
    grep -q '^Magic.*20b' <<<"$header" && wanted+=(HIGH_ENTROPY_VA) # PE32+
    flags=$(sed -n '/^DllCharacteristics/,/^[A-Z]/p' <<<"$header")
    for flag in "${wanted[@]}"; do
        grep -qw "$flag" <<<"$flags" || fail "$exe: DllCharacteristics without $flag"
    done
    # MinGW's runtime DLLs (libssp-0, libgcc_s_*, libstdc++-6, libwinpthread-1)
    # would have to travel with the program.
    dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$header")
    [ -n "$dlls" ] || fail "$exe: no imports read"
    runtime=$(grep -i '^lib' <<<"$dlls")
    [ -z "$runtime" ] || fail "$exe: imports $(tr '\n' ' ' <<<"$runtime")"
    unknown=$(grep -vixFf <(tr -s ' \n' '\n' <<<"$known_dlls" | sed '/^$/d; s/$/.dll/') <<<"$dlls")
    [ -z "$unknown" ] || fail "$exe: imports DLLs that are no KnownDLLs: $(tr '\n' ' ' <<<"$unknown")"
    # The canary drawn by RtlGenRandom (keepalive/StackGuardWin.cpp), not through a
    # cryptographic provider, which loads rsaenh, crypt32 and bcrypt at start.
    crypto=$(sed -n 's/^\s*[0-9a-f]\+\s\+[0-9]\+\s\+\(Crypt[A-Za-z]*\)$/\1/p' <<<"$header")
    [ -z "$crypto" ] || fail "$exe: imports $(tr '\n' ' ' <<<"$crypto")"
    grep -qE '^\s+[0-9a-f]+\s+[0-9]+\s+SystemFunction036$' <<<"$header" || fail "$exe: no RtlGenRandom for its canary"
    symbols=$("$objdump" -t "$exe")
    if grep -q '\.text$' <<<"$symbols"; then
        grep -q ' __stack_chk_fail$' <<<"$symbols" || fail "$exe: no stack protector"
    fi
    [ $failed -eq 0 ] && echo "$exe: ${wanted[*]}; imports $(tr '\n' ' ' <<<"$dlls")"
done
exit $failed
