#include "platform/wininet/curl/SystemProxy.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "platform/wininet/curl/DesktopProxy.h"

namespace {

struct Answers {
    std::mutex mutex;
    std::unordered_map<std::string, std::weak_ptr<const ProxyChoice>> held;
    // Held while the desktop is asked, so that connections opening together ask once.
    std::mutex asking;
};

Answers& TheAnswers() {
    static Answers answers;
    return answers;
}

std::shared_ptr<const ProxyChoice> Held(Answers& answers, const std::string& key) {
    std::lock_guard lock(answers.mutex);
    const auto found = answers.held.find(key);
    return found == answers.held.end() ? nullptr : found->second.lock();
}

}  // namespace

std::shared_ptr<const ProxyChoice> SystemProxyFor(const std::string& url) {
    if (auto chosen =
            ProxyFromEnvironment(url, [](const char* name) { return std::getenv(name); })) {
        return std::make_shared<const ProxyChoice>(std::move(*chosen));
    }
    const std::string key = ProxyKeyOf(url);
    Answers& answers = TheAnswers();
    if (auto held = Held(answers, key)) {
        return held;
    }
    std::lock_guard asking(answers.asking);
    if (auto held = Held(answers, key)) {
        return held;
    }
    auto chosen = std::make_shared<const ProxyChoice>(FirstUsableProxy(AskDesktopForProxies(url)));
    std::lock_guard lock(answers.mutex);
    std::erase_if(answers.held, [](const auto& entry) { return entry.second.expired(); });
    answers.held[key] = chosen;
    return chosen;
}
