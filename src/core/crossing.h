// The crossing between R and C++, for every entry point of the package's
// libraries.  It knows nothing of what the C++ side computes.
//
// R and C++ disagree about leaving a function early: R longjmps, C++ unwinds.
// Neither may cross the other, so every C++ object of a call lives in a body
// run by run_in_cpp(), which reports how it ended instead of throwing, and
// every R service used while such objects are alive goes through call_r(),
// which turns an R jump into a C++ exception.  report() raises the error or
// resumes the jump only after the last C++ object is gone.
//
// Every entry point reaches this through entry::run_on_store()
// (core/entry.h), which owns the continuation token and the message: a body
// that refuses its input writes its reason to the message and throws
// crossing::refusal(), and the message is filled in for out_of_memory and
// failed too.  Meanwhile the body may let R take an interrupt
// (poll_interrupt) or tell R how far it has come (notify).
#ifndef VELQUIST_CORE_CROSSING_H
#define VELQUIST_CORE_CROSSING_H

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

#include <csetjmp>
#include <new>

namespace crossing {

// An R jump (an interrupt, an error in R code) stopped on its way through the
// C++ frames; its continuation token lets it go on once they are gone.
struct r_jump {};

// Thrown by a body that refuses its input, once the reason is written down.
struct refusal {};

inline void resume_jump(void* buffer, Rboolean jump) {
    if (jump) std::longjmp(*static_cast<std::jmp_buf*>(buffer), 1);
}

// Runs an R service on `data` so that a jump out of it lands here, in a
// frame that owns nothing, and carries on as a C++ exception (r_jump).
inline void call_r(SEXP (*service)(void*), void* data, SEXP token) {
    std::jmp_buf buffer;
    if (setjmp(buffer)) throw r_jump();
    R_UnwindProtect(service, data, resume_jump, &buffer, token);
}

inline SEXP check_interrupt_service(void*) {
    R_CheckUserInterrupt();
    return R_NilValue;
}

inline SEXP load_generator_service(void*) {
    GetRNGstate();
    return R_NilValue;
}

// Lets R take a pending interrupt; made to be called every so often from a
// long loop, with the call's continuation token as `token`.
inline void poll_interrupt(void* token) {
    call_r(check_interrupt_service, nullptr, static_cast<SEXP>(token));
}

// Loads R's uniform generator for unif_rand(); the entry point saves it with
// PutRNGstate() after report().
inline void load_generator(SEXP token) { call_r(load_generator_service, nullptr, token); }

// A call of an R function with one number.
struct r_call {
    SEXP function;
    double value;
};

inline SEXP call_service(void* data) {
    r_call const* call = static_cast<r_call const*>(data);
    SEXP value = PROTECT(Rf_ScalarReal(call->value));
    SEXP expression = PROTECT(Rf_lang2(call->function, value));
    Rf_eval(expression, R_GlobalEnv);
    UNPROTECT(2);
    return R_NilValue;
}

// Tells R something while C++ objects are alive: calls the R function
// `function` (kept alive by the caller) with `value`, e.g. the work done
// since the last call, for a progress bar.  An error or interrupt in it ends
// the call like any other R jump.
inline void notify(SEXP function, double value, SEXP token) {
    r_call call{function, value};
    call_r(call_service, &call, token);
}

// How far a long call has come, told to R: the one way every entry point
// shows progress.  The R function `function` (kept alive by the caller, or
// R_NilValue for nobody) is called with the work done since it was last
// told, once that makes another hundredth of `total` or the work is done, so
// that a million steps cost a hundred calls into R.
class progress {
public:
    progress(SEXP function, double total, SEXP token)
        : function_(function), total_(total), token_(token), wanted_(!Rf_isNull(function)) {}
    progress(progress const&) = delete;
    progress& operator=(progress const&) = delete;

    // `done` units of `total` are done, in all.
    void reach(double done, double total) {
        if (!wanted_ || (done != total && (done - told_) * 100.0 < total)) return;
        notify(function_, done - told_, token_);
        told_ = done;
    }
    // One more unit of the total given at the start is done.
    void step() { reach(++done_, total_); }

private:
    SEXP const function_;
    double const total_;
    SEXP const token_;
    bool const wanted_;
    double told_ = 0;
    double done_ = 0;
};

// How a call into the C++ side ended.
enum class outcome { done, refused, out_of_memory, jumped, failed };

// Runs `body` and tells how it ended; nothing thrown inside gets out.
template <class Body>
outcome run_in_cpp(Body body) noexcept {
    try {
        body();
        return outcome::done;
    } catch (refusal const&) {
        return outcome::refused;
    } catch (std::bad_alloc const&) {
        return outcome::out_of_memory;
    } catch (r_jump const&) {
        return outcome::jumped;
    } catch (...) {
        return outcome::failed;
    }
}

// Raises `message` as the R error, or resumes the R jump, that `result`
// stands for; returns only for outcome::done.  No C++ object of the call may
// be alive.
inline void report(outcome result, SEXP token, char const* message) {
    switch (result) {
    case outcome::done:
        return;
    case outcome::jumped:
        R_ContinueUnwind(token);
        break;
    case outcome::refused:
    case outcome::out_of_memory:
    case outcome::failed:
        Rf_error("%s", message);
        break;
    }
}

}  // namespace crossing

#endif
