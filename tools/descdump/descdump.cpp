// descdump: loads the plug-in libraries of the plug-in folders and prints the list of plug-ins
// or one plug-in's parameters with their types and defaults, optionally filtered by type.
// Exit code 1 after an error line, 0 otherwise.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/descdump/CharString.h"
#include "tools/descdump/DefaultPluginManager.h"
#include "tools/descdump/InfoHost.h"
#include "tools/descdump/StringHashTable.h"

namespace {

const int NO_FILTER = InfoHost::NO_FILTER;
const int OTHER_SIDE_ONLY = InfoHost::OTHER_SIDE_ONLY;

const char usageText[] =
    "Displays the parameters of Quil plugins.\n"
    "\n"
    "Usage:\n"
    "  descdump [options] -list\n"
    "    Lists all Quil plugins in the current folder(s).\n"
    "or\n"
    "  descdump [options] <plugin name>\n"
    "    Displays the parameters, their types and default values for the plugin with\n"
    "    the specified name, in the format\n"
    "    <parameter name>: <type> = <default value>\n"
    "\n"
    "Options:\n"
    "  -plugindir <plugin directory>  - the directory with the plugins.\n"
    "    If not specified, the directory /plugins inside the current directory is\n"
    "    used. More than one directory can be specified, separated by ';' (on Windows)\n"
    "    or ':' (on Linux). The environment variable QUIL_PLUGINS_x86\n"
    "    can be used to specify additional plugin paths.\n"
    "  -input <param type> - Display input parameters with a given type\n"
    "    If plugin is not specified, all plugins with such parameter type will be displayed\n"
    "    Valid input types are: integer, bool, float, double, vector, matrix, transform\n"
    "    string, list, plugin, color, acolor, acolor texture, float texture, integer texture\n"
    "    matrix texture, transform texture, vector texture\n"
    "  -output <param type> - Display output parameters with a given type\n"
    "    If plugin is not specified, all plugins with such parameter type will be displayed\n"
    "    Valid output types are: acolor texture, float texture, integer texture, matrix texture,\n"
    "    transform texture, vector texture\n";

struct TypeName {
    const char* name;
    int code;
};

// "list" (12) is printed as a type but is not accepted as a filter.
const TypeName inputTypeNames[] = {
    {"integer", 0},         {"float", 1},           {"double", 2},           {"bool", 3},
    {"vector", 4},          {"color", 5},           {"acolor", 6},           {"matrix", 7},
    {"transform", 8},       {"string", 9},          {"plugin", 10},          {"acolor texture", 11},
    {"float texture", 13},  {"integer texture", 14}, {"vector texture", 15}, {"matrix texture", 16},
    {"transform texture", 17},
};

const TypeName outputTypeNames[] = {
    {"acolor texture", 1000}, {"float texture", 1001},  {"integer texture", 1002},
    {"vector texture", 1003}, {"matrix texture", 1004}, {"transform texture", 1005},
};

typedef QUtils::StringHashTable<int> TypeTable;

template <size_t n>
const TypeTable& fillOnce(TypeTable& table, bool& filled, const TypeName (&names)[n]) {
    if (!filled) {
        for (const TypeName& type : names)
            table.findOrInsert(type.name) = type.code;
        filled = true;
    }
    return table;
}

const TypeTable& inputTypes() {
    static TypeTable table;
    static bool filled = false;
    return fillOnce(table, filled, inputTypeNames);
}

const TypeTable& outputTypes() {
    static TypeTable table;
    static bool filled = false;
    return fillOnce(table, filled, outputTypeNames);
}

// The same texture type seen from the other direction; NO_FILTER for any other code.
int textureCounterpart(int code) {
    if (code >= 1000 && code <= 1005)
        return code == 1000 ? 11 : code - 1001 + 13;
    if (code == 11)
        return 1000;
    if (code >= 13 && code <= 17)
        return code - 13 + 1001;
    return NO_FILTER;
}

struct Options {
    QUtils::CharString folders = "./plugins";
    bool list = false;
    std::string pluginName;
    int inputFilter = NO_FILTER;
    int outputFilter = NO_FILTER;
};

struct TypeOption {
    const TypeTable& (*names)();
    const char* incorrectFormat;
    const char* expectedText;
};

const TypeOption inputOption = {
    inputTypes,
    "Incorrect input parameter type '%s'. Run descdump without paramers for a help\n",
    "Expected input parameter type after -input\n",
};

const TypeOption outputOption = {
    outputTypes,
    "Incorrect output parameter type '%s'. Run descdump without paramers for a help\n",
    "Expected output parameter type after -output\n",
};

// Reads the type after "-input" or "-output" at argv[i] into own; other is the filter of the
// other direction. A missing or unknown type still works when the other direction holds a
// texture type: its counterpart is taken, and an option that follows is read as an option.
// False after an error line.
bool readTypeFilter(int argc, char** argv, int& i, const TypeOption& option, int& own, int& other) {
    if (i + 1 >= argc) {
        own = textureCounterpart(other);
        if (own != NO_FILTER)
            return true;
        std::printf("%s", option.expectedText);
        return false;
    }
    const char* typeArg = argv[i + 1];
    const TypeTable::Entry* known = option.names().findEntry(typeArg);
    own = known ? known->value : NO_FILTER;
    if (known) {
        if (other == NO_FILTER)
            other = OTHER_SIDE_ONLY;
        ++i;
        return true;
    }
    if (typeArg[0] == '-' && textureCounterpart(other) != NO_FILTER) {
        own = textureCounterpart(other);
        return true;
    }
    std::printf(option.incorrectFormat, typeArg);
    return false;
}

// False after an error line.
bool readOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-list") == 0) {
            options.list = true;
        } else if (std::strcmp(arg, "-plugindir") == 0) {
            if (i + 1 >= argc) {
                std::printf("Expected directory name after -plugindir\n");
                return false;
            }
            options.folders.set(argv[++i]);
        } else if (std::strcmp(arg, "-input") == 0) {
            if (!readTypeFilter(argc, argv, i, inputOption, options.inputFilter, options.outputFilter))
                return false;
        } else if (std::strcmp(arg, "-output") == 0) {
            if (!readTypeFilter(argc, argv, i, outputOption, options.outputFilter, options.inputFilter))
                return false;
        } else {
            options.pluginName = arg;  // kept whole: a longer name than any plug-in's is not found
        }
    }
    return true;
}

// Has an information host of the given mode print what it finds in each descriptor.
struct PrintDescs : EnumPluginDescCallback {
    PrintDescs(const Options& options, int mode) : options(options), mode(mode) {}
    int operator()(PluginDesc* desc) override {
        InfoHost host(options.inputFilter, options.outputFilter, mode);
        desc->registerPlugin(&host);
        desc->unregisterPlugin(&host);
        return 1;
    }
    const Options& options;
    int mode;
};

struct ListDescs : EnumPluginDescCallback {
    explicit ListDescs(const Options& options) : options(options) {}
    int operator()(PluginDesc* desc) override {
        if (options.inputFilter == NO_FILTER && options.outputFilter == NO_FILTER) {
            const char* name = desc->getName();
            std::printf("Plugin: '%s'\n", name ? name : "");
            return 1;
        }
        return PrintDescs(options, 0)(desc);
    }
    const Options& options;
};

// Prints what the options ask for; returns the exit code.
int printPlugins(DefaultPluginManager& manager, const Options& options) {
    if (options.list) {
        ListDescs list(options);
        manager.enumPluginDescs(&list);
        return 0;
    }
    if (!options.pluginName.empty()) {
        PluginDesc* desc = manager.findPluginDescByName(options.pluginName.c_str());
        if (!desc) {
            std::printf("Cannot find plugin '%s'\n", options.pluginName.c_str());
            return 1;
        }
        PrintDescs(options, InfoHost::PRINT_PARAMETERS | InfoHost::PRINT_HEADER)(desc);
        return 0;
    }
    if (options.inputFilter == NO_FILTER && options.outputFilter == NO_FILTER) {
        std::printf("%s", usageText);
        return 0;
    }
    PrintDescs matching(options, InfoHost::PRINT_PARAMETERS);
    manager.enumPluginDescs(&matching);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("%s", usageText);
        return 0;
    }
    Options options;
    if (!readOptions(argc, argv, options))
        return 1;
    if (const char* extraFolders = std::getenv("QUIL_PLUGINS_x86")) {
        if (!options.folders.empty())
            options.folders.append(";");
        options.folders.append(extraFolders);
    }

    DefaultPluginManager* manager = new DefaultPluginManager;
    manager->loadPlugins(options.folders.ptr(), "/quil_*.so", nullptr, nullptr);
    int status;
    // The system library is always there: fewer than two means no plug-in library loaded.
    if (manager->enumLibraries(nullptr) < 2) {
        std::printf("No plugins found; use -plugindir option to specify plugin directory.\n");
        status = 1;
    } else {
        status = printPlugins(*manager, options);
        manager->unloadAll(nullptr);
    }
    manager->release();
    return status;
}
