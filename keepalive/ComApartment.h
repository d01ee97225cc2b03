#pragma once

// Windows only: COM for the calling thread while it lives, as the shell's
// functions require of every thread that calls them. A thread that already
// has COM in another model keeps it, and this object then releases nothing.
namespace keepalive {

class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_initialised;
};

} // namespace keepalive
