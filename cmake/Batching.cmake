# Compiling a source file costs mostly the headers it shares with its neighbours, so a build from
# scratch is far faster when a folder's files are compiled a few at a time in one compiler run.
# File-local helpers therefore need names of their own within a folder.

# tarrow_batch_sources(<target> <base folder> <batch size> <sources...>): the target's sources compile
# in batches of up to <batch size> files, each batch from one folder below <base folder>, so a batch
# only changes when its own folder does.
function(tarrow_batch_sources target base size)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # A type in an unnamed namespace is fine in its own file; in a batch GCC takes the file for a
    # header and warns.
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    foreach(source ${ARGN})
        get_filename_component(folder ${source} DIRECTORY)
        file(RELATIVE_PATH folder ${base} ${folder})
        string(MAKE_C_IDENTIFIER "${folder}" folder)
        if(NOT DEFINED count_${folder})
            set(count_${folder} 0)
        endif()
        math(EXPR batch "${count_${folder}} / ${size}")
        math(EXPR count_${folder} "${count_${folder}} + 1")
        set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${folder}_${batch})
    endforeach()
endfunction()
