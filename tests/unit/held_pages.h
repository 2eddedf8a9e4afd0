#pragma once

// Pages of memory whose first touch waits until the test lets it go, so that
// a system call filling them, such as a read into a buffer, stops at a known
// point while another thread changes the world. Handling the page faults of
// system calls needs root.
#include <QtGlobal>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

class HeldPages {
public:
    // Each page lies in a private anonymous mapping and has not been touched.
    explicit HeldPages(std::initializer_list<char*> pages)
        : fd_(int(::syscall(SYS_userfaultfd, O_CLOEXEC))) {
        uffdio_api api{UFFD_API, 0, {}};
        if (fd_ < 0 || ::ioctl(fd_, UFFDIO_API, &api) != 0) {
            Stop();
            return;
        }
        for (char* page : pages) {
            uffdio_register region{};
            region.range = {quintptr(page), quint64(Size())};
            region.mode = UFFDIO_REGISTER_MODE_MISSING;
            if (::ioctl(fd_, UFFDIO_REGISTER, &region) != 0) {
                Stop();
                return;
            }
            held_.insert(page);
        }
    }
    ~HeldPages() {
        while (!held_.empty())
            Release(*held_.begin());
        Stop();
    }
    HeldPages(const HeldPages&) = delete;
    HeldPages& operator=(const HeldPages&) = delete;

    static qsizetype Size() { return qsizetype(::sysconf(_SC_PAGESIZE)); }
    bool Holding() const { return fd_ >= 0; }

    // Waits until something touches page; false when nothing did for so
    // long that the work must have gone another way.
    bool WaitForTouch(char* page) {
        constexpr int GuardMilliseconds = 30000;
        while (touched_.count(page) == 0) {
            pollfd ready{fd_, POLLIN, 0};
            uffd_msg message{};
            if (::poll(&ready, 1, GuardMilliseconds) <= 0 ||
                ::read(fd_, &message, sizeof message) != sizeof message)
                return false;
            if (message.event == UFFD_EVENT_PAGEFAULT)
                touched_.insert(
                    reinterpret_cast<char*>(message.arg.pagefault.address & ~quint64(Size() - 1)));
        }
        return true;
    }

    // Lets the touch of page, and any later one, go on; the page reads zero.
    void Release(char* page) {
        if (held_.erase(page) == 0 || fd_ < 0)
            return;
        uffdio_zeropage zero{};
        zero.range = {quintptr(page), quint64(Size())};
        ::ioctl(fd_, UFFDIO_ZEROPAGE, &zero);
    }

private:
    void Stop() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int fd_;
    std::set<char*> held_;
    std::set<char*> touched_;
};
