# Sourced by the tests that run a Windows program from a folder a stranger
# could write to (a download folder, a stick): DLLs planted there must never
# be loaded.

# The DLLs a program of ours or its installer could be made to load by their
# bare names that are not KnownDLLs (those always come from System32).
# comctl32 comes by the manifest's Common Controls 6; riched20, oleacc and
# comdlg32 are loaded by hand when first needed, msimg32 was imported, usp10
# is what riched20 loads and compstui what comdlg32's printing stack loads.
# comdlg32 is a KnownDLL on Windows, but Wine takes an imported one from the
# program's folder: it was imported until the file dialog was loaded on use.
planted_names=(comctl32 comdlg32 compstui msimg32 oleacc riched20 riched32 usp10)

# plant_dlls MARKER-DLL DIR...: MARKER-DLL under each name, in each DIR.
plant_dlls() {
    local marker=$1 dir name
    shift
    for dir in "$@"; do
        mkdir -p "$dir"
        for name in "${planted_names[@]}"; do cp "$marker" "$dir/$name.dll" || return 1; done
    done
}

# Wine prefers its own DLLs; these make it take a DLL file it finds first.
planted_overrides() { local IFS=,; echo "${planted_names[*]}=n,b"; }

# planted_dlls_loaded DIR...: the marker files the planted DLLs left, if any.
planted_dlls_loaded() { find "$@" -name '*.loaded' 2>/dev/null; }
