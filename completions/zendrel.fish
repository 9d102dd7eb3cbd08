# fish completion for zendrel, the SIC/XE linking loader.
#
# Installed as share/fish/vendor_completions.d/zendrel.fish, where fish looks for the completions
# of the programs installed beside it. It completes the options (each long option that takes a
# value also as --option=VALUE), --color's values, file names after the options that take a file,
# folders after -L, nothing after those that take an address, a name or a number, and the object
# files (*.obj) as inputs.

# The word being completed, less the "--option=" before a value.
function __zendrel_value
    string replace -r -- '^--[a-z-]+=' '' (commandline -ct)
end

# The object files (*.obj, any case) and the folders on the way to them.
function __zendrel_objects
    # (each path comes with a tab after it, before a description, empty here)
    for path in (__fish_complete_path (__zendrel_value))
        string match -q -r -i -- '(/|\.obj)\t' $path; and echo $path
    end
end

complete -c zendrel -f
# The inputs, where the word is no option.
complete -c zendrel -n 'not string match -q -- "-*" (commandline -ct); or contains -- -- (commandline -opc)' \
    -a '(__zendrel_objects)'

complete -c zendrel -s a -x -d 'Load the first section at ADDRESS (hexadecimal)'
complete -c zendrel -s A -x -d 'Load the first section at ADDRESS (hexadecimal)'
complete -c zendrel -s o -l output -r -F -d 'Write the report to FILE instead of outfile'
complete -c zendrel -s l -l library -x -a '(__zendrel_objects)' -d 'Load the sections of FILE that the program needs'
complete -c zendrel -s L -l library-path -x -a '(__fish_complete_directories (__zendrel_value))' -d 'Look for libraries in DIR too'
complete -c zendrel -s c -l commands -r -F -d 'Read loader commands from FILE'
complete -c zendrel -l relocations -d 'List every modification record applied'
complete -c zendrel -l why-loaded -d 'List each library section loaded and why'
complete -c zendrel -l trace-symbol -x -d 'List every definition, reference and use of NAME'
complete -c zendrel -l cref -d 'Print the cross-reference table of the symbols'
complete -c zendrel -l emit-object -r -F -d 'Write the loaded memory as an absolute object program'
complete -c zendrel -l emit-relocatable -r -F -d 'Write the linked program as one relocatable section'
complete -c zendrel -l json -r -F -d 'Write the run as a JSON document'
complete -c zendrel -l program-name -x -d 'Name the emitted programs NAME (at most 6 characters)'
complete -c zendrel -l crlf -d 'End the emitted programs\' lines in CR LF'
complete -c zendrel -l run -d 'Run the loaded program as a SIC/XE machine'
complete -c zendrel -l max-steps -x -d 'Stop the run after N instructions'
# XX=FILE: a device number (two hexadecimal digits), then a file.
complete -c zendrel -l input-device -x -a '(__zendrel_device)' -d 'Read device XX from FILE'
complete -c zendrel -l output-device -x -a '(__zendrel_device)' -d 'Write device XX to FILE'
complete -c zendrel -l trace -r -F -d 'Write a line for each instruction run to FILE'
complete -c zendrel -l disassemble -d 'List each loaded section as instructions'
complete -c zendrel -s q -l quiet -d 'Print no banner and no console lines but failures'
complete -c zendrel -s w -l no-warnings -d 'Print no warnings on standard error'
complete -c zendrel -l fatal-warnings -d 'Fail, writing no report, when there is a warning'
complete -c zendrel -l color -f -a 'always auto never' -d 'Colour the diagnostics'
complete -c zendrel -s h -l help -d 'Print the help and exit'
complete -c zendrel -l version -d 'Print the name and version and exit'

function __zendrel_device
    set -l value (__zendrel_value)
    string match -q -- '*=*' $value; or return
    set -l device (string replace -r -- '=.*' '=' $value)
    for file in (__fish_complete_path (string replace -r -- '^[^=]*=' '' $value))
        echo $device$file
    end
end
