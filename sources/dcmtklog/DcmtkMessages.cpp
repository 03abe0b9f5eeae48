#include "dcmtklog/DcmtkMessages.h"

#include "logging/Print.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/oflog/oflog.h>
#include <dcmtk/oflog/spi/logevent.h>

#include <mutex>

namespace
{
class EngineLogAppender : public dcmtk::log4cplus::Appender
{
public:
    ~EngineLogAppender() override { destructorImpl(); }
    void close() override { closed = true; }

protected:
    void append(const dcmtk::log4cplus::spi::InternalLoggingEvent& event) override
    {
        const int level = event.getLogLevel() >= dcmtk::log4cplus::WARN_LOG_LEVEL
                              ? LogLevel::Warning
                              : LogLevel::Info;
        Print(level, "DCMTK: %s", event.getMessage().c_str());
    }
};
} // namespace

void RouteDcmtkMessages()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       // Taking a logger first lets DCMTK set up its own configuration, whose
                       // console appender is then replaced.
                       OFLog::getLogger("dcmtk.dcmnet");
                       dcmtk::log4cplus::Logger root = dcmtk::log4cplus::Logger::getRoot();
                       root.removeAllAppenders();
                       root.addAppender(dcmtk::log4cplus::SharedAppenderPtr(new EngineLogAppender));
                   });
}
