// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbs/HeifCodecSandbox.h"

#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <seccomp.h>

namespace {

struct TFilterFree {
    void operator()(scmp_filter_ctx filter) const { seccomp_release(filter); }
};

} // namespace

bool InstallHeifDecodeFilter()
{
    std::unique_ptr<void, TFilterFree> filter(seccomp_init(SCMP_ACT_ALLOW));
    if (!filter)
        return false;
    const auto ctx = filter.get();
    const uint32_t refuse = SCMP_ACT_ERRNO(EPERM);
    bool ok = true;
    const auto deny = [&](int call) { ok = ok && seccomp_rule_add(ctx, refuse, call, 0) == 0; };
    for (const int call :
         {SCMP_SYS(execve), SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(socket),
          SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind), SCMP_SYS(listen), SCMP_SYS(accept),
          SCMP_SYS(accept4), SCMP_SYS(ptrace), SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev),
          SCMP_SYS(creat), SCMP_SYS(unlink), SCMP_SYS(unlinkat), SCMP_SYS(rename), SCMP_SYS(renameat),
          SCMP_SYS(renameat2), SCMP_SYS(rmdir), SCMP_SYS(mkdir), SCMP_SYS(mkdirat), SCMP_SYS(link),
          SCMP_SYS(linkat), SCMP_SYS(symlink), SCMP_SYS(symlinkat), SCMP_SYS(mknod), SCMP_SYS(mknodat),
          SCMP_SYS(chmod), SCMP_SYS(fchmodat), SCMP_SYS(chown), SCMP_SYS(lchown), SCMP_SYS(fchownat),
          SCMP_SYS(truncate), SCMP_SYS(utimensat), SCMP_SYS(setxattr), SCMP_SYS(lsetxattr),
          SCMP_SYS(removexattr), SCMP_SYS(lremovexattr)})
        deny(call);
    // A new process through clone, not a thread. clone3 hides its flags in
    // memory: "not here" makes glibc fall back to clone for its threads.
    ok = ok && seccomp_rule_add(ctx, refuse, SCMP_SYS(clone), 1, SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0;
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    // Opening for writing or creating; openat2 hides its flags the same way.
    for (const int call : {SCMP_SYS(open), SCMP_SYS(openat)}) {
        const unsigned flagsArg = call == SCMP_SYS(open) ? 1 : 2;
        for (const scmp_datum_t bit : {scmp_datum_t(O_WRONLY), scmp_datum_t(O_RDWR), scmp_datum_t(O_CREAT),
                                       scmp_datum_t(O_TRUNC)})
            ok = ok && seccomp_rule_add(ctx, refuse, call, 1, scmp_arg_cmp{flagsArg, SCMP_CMP_MASKED_EQ, bit, bit}) == 0;
    }
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), 0) == 0;
    // Signals only to itself (abort() raises one).
    const scmp_datum_t self = scmp_datum_t(::getpid());
    ok = ok && seccomp_rule_add(ctx, refuse, SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_NE, self)) == 0;
    ok = ok && seccomp_rule_add(ctx, refuse, SCMP_SYS(tgkill), 1, SCMP_A0(SCMP_CMP_NE, self)) == 0;
    ok = ok && seccomp_rule_add(ctx, refuse, SCMP_SYS(tkill), 0) == 0;
    // Without it an unprivileged process may not load a filter.
    ok = ok && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    return ok && seccomp_load(ctx) == 0;
}
