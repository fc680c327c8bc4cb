// Runs the built descdump over fixture plug-in folders and compares its whole standard output
// and its exit code.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// DESCDUMP_FIXTURES comes from the build and must be an absolute path: descdump runs in another
// folder, and typesDir also becomes a symlink target. The next two strings are built from this
// one, so they must stay below it; globals of one source file are initialised in the order they
// are written.
const std::string fixtures = DESCDUMP_FIXTURES;
const std::string typesDir = fixtures + "/types";
const std::string pairDir = fixtures + "/pair";

// exitCode is the program's own exit code, or -1 when the pipe could not be made or the child did
// not exit normally, for instance after a signal. 126 means the child could not enter its folder
// and 127 that the program could not be started.
struct RunResult {
    std::string out;
    int exitCode;
};

// Runs descdump in folder cwd with only QUIL_PLUGINS_x86 in its environment (when given).
RunResult runDescdump(const std::vector<std::string>& args, const char* pluginsEnv, const std::string& cwd) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return {"pipe failed", -1};
    const pid_t child = fork();
    if (child == 0) {
        // Standard output becomes a copy of the pipe's write end, so both original descriptors can
        // be closed afterwards. Standard error is not redirected and never reaches RunResult::out.
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // The folder has to change before execve, because descdump looks for "plugins" in its
        // current folder. Failures leave through _exit, not exit: exit would run the test
        // program's own cleanup in the child, including the destructor that deletes the temporary
        // folders.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        // execve wants non-const pointers, hence the casts. The vector holds bare pointers into
        // args, which outlives the call; the first entry is the program path by convention and the
        // closing null marks the end.
        std::vector<char*> argv{const_cast<char*>(DESCDUMP_PROGRAM)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // The text is built outside the condition so that it is still alive when execve reads the
        // pointer in envp. A null pluginsEnv leaves envp with just its terminator, so the variable
        // is unset, which is a different case from set but empty.
        std::string envEntry = std::string("QUIL_PLUGINS_x86=") + (pluginsEnv ? pluginsEnv : "");
        std::vector<char*> envp;
        if (pluginsEnv)
            envp.push_back(const_cast<char*>(envEntry.c_str()));
        envp.push_back(nullptr);
        // On success execve does not return, so the line after it is reached only on failure.
        execve(DESCDUMP_PROGRAM, argv.data(), envp.data());
        _exit(127);
    }
    // The parent must give up its write end before reading. While any writer is open, read waits
    // for more data, so the loop below would hang after the child has ended.
    close(pipeEnds[1]);
    RunResult result{std::string(), -1};
    char chunk[4096];
    ssize_t got;
    // The loop ends at 0, when the child has closed its output, or at a negative error result.
    // Reading comes before waitpid on purpose: a child that fills the pipe blocks until somebody
    // reads, so waiting first could lock both processes.
    while ((got = read(pipeEnds[0], chunk, sizeof chunk)) > 0)
        result.out.append(chunk, size_t(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// mkdtemp creates the folder and replaces the X characters in place, which is why name is a
// writable array and not a pointer to a literal. A failure gives an empty string.
std::string makeTempFolder() {
    char name[] = "/tmp/descdump_test_XXXXXX";
    const char* made = mkdtemp(name);
    return made ? made : "";
}

// A folder without plug-ins, and one whose "plugins" leads to the fixture types folder.
struct Folders {
    std::string empty = makeTempFolder();
    std::string withDefault = makeTempFolder();
    // Both folders exist here, since members are initialised before the constructor body. A failed
    // link is reported as a failure of the running test.
    Folders() { EXPECT_EQ(symlink(typesDir.c_str(), (withDefault + "/plugins").c_str()), 0); }
    // The link must go first, because rmdir removes empty folders only. unlink takes away the link
    // itself and leaves the fixture folder it leads to untouched.
    ~Folders() {
        unlink((withDefault + "/plugins").c_str());
        rmdir(withDefault.c_str());
        rmdir(empty.c_str());
    }
};

// The folders are created at the first call, inside the running test, and deleted when the test
// program exits normally. Later calls return the same pair.
const Folders& folders() {
    static Folders f;
    return f;
}

// The comparison covers every byte, so a change to descdump's help needs the same change here,
// including spaces and line ends.
const char usage[] =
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

const char noPlugins[] = "No plugins found; use -plugindir option to specify plugin directory.\n";

// These rows fix the output formats. Floats show six significant digits (1.23457e+06), a parameter
// without a default has no " = " part, and an empty string default still prints as a pair of
// quotes. List parameters show their length in place of a value.
const char typesParameters[] =
    "Parameters for plugin 'DumpTypes'\n"
    "  int_value: integer = 5, An integer\n"
    "  width: float = 1, Width\n"
    "  big: float = 1.23457e+06\n"
    "  precise: double = 0.125\n"
    "  enabled: bool = true\n"
    "  disabled: bool = false, Off\n"
    "  offset: vector = Vector(1, 2, 3)\n"
    "  tint: color = Color(0.5, 0.25, 1), Tint\n"
    "  fill: acolor = AColor(0.1, 0.2, 0.3, 0.4)\n"
    "  basis: matrix\n"
    "  placement: transform, Placement\n"
    "  file: string = \"a.txt\", File\n"
    "  no_text: string = \"\"\n"
    "  source: plugin\n"
    "  color_tex: acolor texture = AColor(1, 0, 0, 1)\n"
    "  plain_tex: acolor texture\n"
    "  amount: float texture = 0.5, Amount\n"
    "  amount_nodef: float texture\n"
    "  index_tex: integer texture = 7\n"
    "  dir_tex: vector texture = Vector(0, 0, 1)\n"
    "  mat_tex: matrix texture\n"
    "  xform_tex: transform texture\n"
    "  items: list, unlimited list, Items\n"
    "  weights: float, list of 3 elements\n"
    "  ids: integer, unlimited list\n"
    "  odd: unknown\n"
    "  out_color: output acolor texture\n"
    "  out_alpha: output float texture, Alpha\n"
    "  out_int: output integer texture\n"
    "  out_vector: output vector texture\n"
    "  out_matrix: output matrix texture\n"
    "  out_transform: output transform texture\n";

// The filter compares whole types: "float" takes width, big and the list weights, but neither
// precise (double) nor amount (float texture).
const char typesFloatParameters[] =
    "Parameters for plugin 'DumpTypes'\n"
    "  width: float = 1, Width\n"
    "  big: float = 1.23457e+06\n"
    "  weights: float, list of 3 elements\n";

const char floatsFloatParameters[] =
    "Parameters for plugin 'DumpFloats'\n"
    "  scale: float = 2.5\n";

// With both filters set, the input rows and the output rows of that type are printed together, in
// the plug-in's own order.
const char typesFloatTextures[] =
    "Parameters for plugin 'DumpTypes'\n"
    "  amount: float texture = 0.5, Amount\n"
    "  amount_nodef: float texture\n"
    "  out_alpha: output float texture, Alpha\n";

// expected is a std::string because several rows join texts at run time. pluginsEnv is a bare
// pointer, so it must point to text that outlives the run; the rows use global strings.
struct Case {
    const char* title;
    std::vector<std::string> args;
    const char* pluginsEnv;  // null: unset
    bool defaultFolder;      // run where "./plugins" holds the types fixture
    std::string expected;
    int exitCode;
};

const std::string longName(300, 'N');

// The listings show the newest library first, so folder order reads backwards. With pairDir given
// and typesDir in the environment, pairDir is loaded first and its plug-ins come last in the
// output.
std::vector<Case> cases() {
    // A filter option without its type borrows from the other filter if that one is already set:
    // "-input", "float texture", "-output" gives the same result as naming the type twice. With no
    // earlier filter, as in "-list", "-output", it is an error with exit code 1.
    return {
        {"no arguments", {}, nullptr, false, usage, 0},
        {"options without name or filter", {"-plugindir", typesDir}, nullptr, false, usage, 0},
        {"list without libraries", {"-list"}, nullptr, false, noPlugins, 1},
        {"list in the default folder", {"-list"}, nullptr, true,
         "Plugin: 'DumpFloats'\nPlugin: 'DumpNoParams'\nPlugin: 'DumpTypes'\n", 0},
        {"list of several libraries, last loaded first", {"-plugindir", pairDir, "-list"}, nullptr, false,
         "Plugin: 'BetaOnly'\nPlugin: 'AlphaTwo'\nPlugin: 'AlphaOne'\n", 0},
        {"environment folders are appended", {"-plugindir", pairDir, "-list"}, typesDir.c_str(), false,
         "Plugin: 'DumpFloats'\nPlugin: 'DumpNoParams'\nPlugin: 'DumpTypes'\n"
         "Plugin: 'BetaOnly'\nPlugin: 'AlphaTwo'\nPlugin: 'AlphaOne'\n", 0},
        {"empty folder list takes the environment alone", {"-plugindir", "", "-list"}, pairDir.c_str(), false,
         "Plugin: 'BetaOnly'\nPlugin: 'AlphaTwo'\nPlugin: 'AlphaOne'\n", 0},
        {"default folder then environment", {"-list"}, pairDir.c_str(), true,
         "Plugin: 'BetaOnly'\nPlugin: 'AlphaTwo'\nPlugin: 'AlphaOne'\n"
         "Plugin: 'DumpFloats'\nPlugin: 'DumpNoParams'\nPlugin: 'DumpTypes'\n", 0},
        {"named plug-in, every type", {"-plugindir", typesDir, "DumpTypes"}, nullptr, false, typesParameters, 0},
        {"last name counts", {"-plugindir", typesDir, "AlphaOne", "DumpTypes"}, nullptr, false, typesParameters, 0},
        {"plug-in without parameters", {"-plugindir", typesDir, "DumpNoParams"}, nullptr, false,
         "Parameters for plugin 'DumpNoParams'\n", 0},
        {"unknown plug-in", {"-plugindir", typesDir, "NoSuchPlugin"}, nullptr, false,
         "Cannot find plugin 'NoSuchPlugin'\n", 1},
        {"names are case-sensitive", {"-plugindir", typesDir, "dumptypes"}, nullptr, false,
         "Cannot find plugin 'dumptypes'\n", 1},
        {"an over-long name is kept whole", {"-plugindir", typesDir, longName}, nullptr, false,
         "Cannot find plugin '" + longName + "'\n", 1},
        {"input filter on a named plug-in", {"-plugindir", typesDir, "-input", "float", "DumpTypes"}, nullptr, false,
         typesFloatParameters, 0},
        {"input filter, plug-in without such parameters", {"-plugindir", typesDir, "-input", "color", "DumpFloats"},
         nullptr, false, "Parameters for plugin 'DumpFloats'\n", 0},
        {"input filter alone prints matching plug-ins", {"-plugindir", typesDir, "-input", "float"}, nullptr, false,
         std::string(floatsFloatParameters) + typesFloatParameters, 0},
        {"list with an output filter", {"-plugindir", typesDir, "-list", "-output", "float texture"}, nullptr, false,
         "Plugin: 'DumpFloats'\nPlugin: 'DumpTypes'\n", 0},
        {"list with an input filter", {"-plugindir", typesDir, "-list", "-input", "double"}, nullptr, false,
         "Plugin: 'DumpTypes'\n", 0},
        {"both filters must be met", {"-plugindir", typesDir, "-input", "float texture", "-output", "float texture", "DumpTypes"},
         nullptr, false, typesFloatTextures, 0},
        {"-output last takes the input texture's counterpart", {"-plugindir", typesDir, "DumpTypes", "-input", "float texture", "-output"},
         nullptr, false, typesFloatTextures, 0},
        {"-input before an option takes the output texture's counterpart",
         {"-plugindir", typesDir, "-output", "float texture", "-input", "-list"}, nullptr, false,
         "Plugin: 'DumpFloats'\nPlugin: 'DumpTypes'\n", 0},
        {"a two-word type in two arguments", {"-plugindir", typesDir, "-input", "float", "texture"}, nullptr, false,
         "Cannot find plugin 'texture'\n", 1},
        {"list is no input type", {"-plugindir", typesDir, "-input", "list", "DumpTypes"}, nullptr, false,
         "Incorrect input parameter type 'list'. Run descdump without paramers for a help\n", 1},
        {"input type names are whole and case-sensitive", {"-input", "Float"}, nullptr, false,
         "Incorrect input parameter type 'Float'. Run descdump without paramers for a help\n", 1},
        {"input types are no output types", {"-output", "float"}, nullptr, false,
         "Incorrect output parameter type 'float'. Run descdump without paramers for a help\n", 1},
        {"option as type without a texture counterpart", {"-input", "-list"}, nullptr, false,
         "Incorrect input parameter type '-list'. Run descdump without paramers for a help\n", 1},
        {"-input last", {"-list", "-input"}, nullptr, false, "Expected input parameter type after -input\n", 1},
        {"-output last", {"-list", "-output"}, nullptr, false, "Expected output parameter type after -output\n", 1},
        {"-plugindir last", {"-list", "-plugindir"}, nullptr, false, "Expected directory name after -plugindir\n", 1},
        {"folder list ends at its first empty item", {"-plugindir", pairDir + ";;" + typesDir, "-list"}, nullptr, false,
         "Plugin: 'BetaOnly'\nPlugin: 'AlphaTwo'\nPlugin: 'AlphaOne'\n", 0},
        {"only non-plug-in libraries", {"-plugindir", fixtures + "/noexport", "-list"}, nullptr, false, noPlugins, 1},
    };
}

TEST(Descdump, OutputAndExitCode) {
    for (const Case& c : cases()) {
        // The empty folder keeps the default search from finding anything, so those rows depend on
        // their arguments and environment alone.
        const std::string& cwd = c.defaultFolder ? folders().withDefault : folders().empty;
        const RunResult result = runDescdump(c.args, c.pluginsEnv, cwd);
        // EXPECT is used instead of ASSERT so that one failing row does not hide the rows after
        // it; the title tells which row failed.
        EXPECT_EQ(result.out, c.expected) << c.title;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.title;
    }
}

}  // namespace
