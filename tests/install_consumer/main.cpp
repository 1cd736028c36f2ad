// An outside program that uses the installed libraries through their public
// headers only: a header that is not installed, a target that is not exported
// or a dependency that the package forgets fails here.
#include <core/Signal.h>
#include <logging_manager/LoggingManager.h>
#include <settings_manager/SettingsManager.h>

#include <iostream>

int main()
{
    korvanta::SettingsManager settings;
    settings.set<double>("Answer", 0.1);

    int fired = 0;
    korvanta::kcl::Signal<int> signal;
    auto connection = signal.connect([&fired](int value) { fired += value; });
    signal(2);

    if (settings.get<double>("Answer") != 0.1 || fired != 2) {
        std::cerr << "Consumer: unexpected values\n";
        return 1;
    }
    std::cout << "Consumer: installed tree works" << std::endl;
    Logger logger = LoggingManager::getInstance().getLogger("Consumer");
    logger.info("installed tree works");
    return 0;
}
