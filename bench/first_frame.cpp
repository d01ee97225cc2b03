// Starts a program and reports, in milliseconds from just before its start,
// when its first top-level window was mapped and when that window first
// showed a painted pixel. Run under an X server whose root is black (Xvfb
// -br): Qt's windows have no background, so they stay black until painted.
// Writes "PID MAP_MS PAINT_MS CPU_MS" to OUT (CPU_MS: the processor time the
// program had used, all threads, when the frame was seen), then waits for the
// program to end and exits with its status, so that nothing is left unreaped.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double nowMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

xcb_window_t firstMappedTopLevel(xcb_connection_t* c)
{
    while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
        const bool map = (e->response_type & 0x7f) == XCB_MAP_NOTIFY;
        const auto* m = reinterpret_cast<xcb_map_notify_event_t*>(e);
        const xcb_window_t w = map && !m->override_redirect ? m->window : XCB_NONE;
        std::free(e);
        if (w != XCB_NONE)
            return w;
    }
    return XCB_NONE;
}

// A small patch at the centre is enough: the first frame is flushed whole,
// and polling the full window would steal processor time from the program.
bool painted(xcb_connection_t* c, xcb_window_t w)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    if (!g)
        return false;
    const int16_t x = static_cast<int16_t>(g->width / 2), y = static_cast<int16_t>(g->height / 2);
    std::free(g);
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, x, y, 8, 8, ~0u), nullptr);
    if (!img)
        return false; // not viewable yet
    const uint8_t* p = xcb_get_image_data(img);
    bool any = false;
    for (int i = 0; i < xcb_get_image_data_length(img); ++i)
        any = any || p[i] != 0;
    std::free(img);
    return any;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: first_frame OUT PROGRAM [ARGS...]\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "first_frame: cannot open the display\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_request_check(c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask));

    fcntl(xcb_get_file_descriptor(c), F_SETFD, FD_CLOEXEC); // not the program's

    const double start = nowMs();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    const xcb_window_t w = firstMappedTopLevel(c);
    const double mapped = nowMs() - start;
    const double deadline = nowMs() + 30000;
    bool seen = false;
    while (w != XCB_NONE && !(seen = painted(c, w)) && nowMs() < deadline)
        usleep(1000);
    const double paint = seen ? nowMs() - start : -1;
    // Nanoseconds of all threads, ended ones included: /proc's stat has 10 ms ticks.
    clockid_t cpuClock {};
    timespec cpu {};
    if (clock_getcpuclockid(child, &cpuClock) != 0 || clock_gettime(cpuClock, &cpu) != 0)
        cpu = {-1, 0};
    const double cpuMs = cpu.tv_sec < 0 ? -1 : cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6;

    const std::string out = argv[1];
    if (FILE* f = std::fopen((out + ".tmp").c_str(), "w")) {
        std::fprintf(f, "%d %.1f %.1f %.1f\n", static_cast<int>(child), mapped, paint, cpuMs);
        std::fclose(f);
        std::rename((out + ".tmp").c_str(), out.c_str());
    }
    int status = 0;
    waitpid(child, &status, 0);
    xcb_disconnect(c);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
