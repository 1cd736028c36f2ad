#pragma once

#include <exception>
#include <string>

#include <boost/program_options/options_description.hpp>
#include <boost/program_options/positional_options.hpp>
#include <boost/program_options/variables_map.hpp>

namespace korvanta {
namespace modules {

/// Option plug-in of MainApplicationModule: its options join the command line
/// and it checks the parsed values before the program starts.
class OptionsParser
{
public:
    /// The text of a plug-in's refusal, shown as "Invalid input : " and the text.
    class InvalidInputError : public std::exception
    {
    public:
        explicit InvalidInputError(const char* text);
        ~InvalidInputError() override;
        const char* what() const noexcept override;

    private:
        std::string message_;
    };

    virtual ~OptionsParser() = default;

    /// Shown in the usage text and parsed.
    virtual boost::program_options::options_description& visibleOptions() = 0;
    /// Parsed but not shown.
    virtual boost::program_options::options_description& hiddenOptions() = 0;
    virtual boost::program_options::positional_options_description& positionalOptions() = 0;
    /// Throws a std::exception to reject the parsed values.
    virtual void validate(boost::program_options::variables_map& values) = 0;
};

} // namespace modules
} // namespace korvanta
