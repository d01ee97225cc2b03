// libudev and libblkid, opened on first use: volume names are read on workers
// after the window's first paint, so its start pays for neither library.
// Each function here stands in for the library's own of the same name; the
// libraries stay what the programs need at run time (see debian/control).
#include <blkid/blkid.h>
#include <libudev.h>

#include <dlfcn.h>

namespace {

void* udevLibrary()
{
    static void* const handle = dlopen("libudev.so.1", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

void* blkidLibrary()
{
    static void* const handle = dlopen("libblkid.so.1", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// The library's own function, looked up in that library alone; null without it.
template <typename F> F* real(void* library, const char* name)
{
    return library ? reinterpret_cast<F*>(dlsym(library, name)) : nullptr;
}

} // namespace

// Without the library the first call answers null, so nothing else is called.
#define NORVANE_FORWARD(library, name, fallback, ...)                                \
    static auto* const f = real<decltype(name)>(library(), #name);                  \
    return f ? f(__VA_ARGS__) : fallback

extern "C" {

udev* udev_new(void) { NORVANE_FORWARD(udevLibrary, udev_new, nullptr); }
udev* udev_unref(udev* u) { NORVANE_FORWARD(udevLibrary, udev_unref, nullptr, u); }
udev_device* udev_device_new_from_devnum(udev* u, char type, dev_t devnum)
{
    NORVANE_FORWARD(udevLibrary, udev_device_new_from_devnum, nullptr, u, type, devnum);
}
int udev_device_get_is_initialized(udev_device* d)
{
    NORVANE_FORWARD(udevLibrary, udev_device_get_is_initialized, 0, d);
}
const char* udev_device_get_property_value(udev_device* d, const char* key)
{
    NORVANE_FORWARD(udevLibrary, udev_device_get_property_value, nullptr, d, key);
}
udev_device* udev_device_unref(udev_device* d) { NORVANE_FORWARD(udevLibrary, udev_device_unref, nullptr, d); }

blkid_probe blkid_new_probe_from_filename(const char* filename)
{
    NORVANE_FORWARD(blkidLibrary, blkid_new_probe_from_filename, nullptr, filename);
}
int blkid_probe_enable_superblocks(blkid_probe pr, int enable)
{
    NORVANE_FORWARD(blkidLibrary, blkid_probe_enable_superblocks, -1, pr, enable);
}
int blkid_probe_set_superblocks_flags(blkid_probe pr, int flags)
{
    NORVANE_FORWARD(blkidLibrary, blkid_probe_set_superblocks_flags, -1, pr, flags);
}
int blkid_do_safeprobe(blkid_probe pr) { NORVANE_FORWARD(blkidLibrary, blkid_do_safeprobe, -1, pr); }
int blkid_probe_lookup_value(blkid_probe pr, const char* name, const char** data, size_t* len)
{
    NORVANE_FORWARD(blkidLibrary, blkid_probe_lookup_value, -1, pr, name, data, len);
}
void blkid_free_probe(blkid_probe pr)
{
    static auto* const f = real<decltype(blkid_free_probe)>(blkidLibrary(), "blkid_free_probe");
    if (f)
        f(pr);
}

} // extern "C"
