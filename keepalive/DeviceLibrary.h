#pragma once

#include <dlfcn.h>

namespace keepalive {

// A shared library held for one use: volume names are read now and then, and
// a window that runs for hours keeps neither libudev nor libblkid mapped in
// between. Opening an already open library only counts it once more.
class DeviceLibrary
{
public:
    explicit DeviceLibrary(const char* soname)
        : m_handle(dlopen(soname, RTLD_NOW | RTLD_LOCAL))
    {
    }
    ~DeviceLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    DeviceLibrary(const DeviceLibrary&) = delete;
    DeviceLibrary& operator=(const DeviceLibrary&) = delete;

    // The library's own function of that name and type; null without it.
    template <typename F> F* function(const char* name) const
    {
        return m_handle ? reinterpret_cast<F*>(dlsym(m_handle, name)) : nullptr;
    }

private:
    void* m_handle;
};

} // namespace keepalive
