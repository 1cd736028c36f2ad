// An outside program that uses the installed libraries through their public
// headers only.
#include <logging_manager/LoggingManager.h>

int main()
{
    Logger logger = LoggingManager::getInstance().getLogger("Consumer");
    logger.info("installed tree works");
    return 0;
}
