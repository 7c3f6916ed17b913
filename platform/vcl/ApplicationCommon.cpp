/*
 * The global application, its message loop, and exception reporting: to OnException when set, else
 * as a shown message.
 */
#include "platform/vcl/TApplication.h"

#include "platform/vcl/Forms.h"

namespace vcl {

TApplication* Application = nullptr;

void TApplication::Run() {
    if (mainForm_) {
        mainForm_->Show();
    }
    // Stops only once terminated_ is set.
    while (!terminated_) {
        HandleMessage();
    }
}

void TApplication::HandleException(std::exception_ptr exception) {
    if (OnException) {
        OnException(this, exception);
        return;
    }
    ShowException(exception);
}

std::string TApplication::ExceptionMessage(std::exception_ptr exception) {
    std::string message;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "Unknown exception";
    }
    // Appends a period when the last byte sorts above '.', so "Disk full" gets one while "Done!"
    // and "Done." keep their own.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        message += '.';
    }
    return message;
}

}  // namespace vcl
