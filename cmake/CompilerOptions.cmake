# Options every target is built with.
#
# The core's results are defined to the bit by 64-bit IEEE arithmetic in a fixed evaluation order,
# so nothing may reassociate, contract into FMA or evaluate in x87 excess precision.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
    # 32-bit x86: SSE2 arithmetic instead of the x87 stack.
    add_compile_options(-msse2 -mfpmath=sse)
endif()

# The instruction-set flags of the block forms' units (core/CMakeLists.txt), and of whatever else
# compiles their pack headers.
set(TOVRANE_AVX2_OPTIONS -mavx2)
set(TOVRANE_AVX512_OPTIONS -mavx512f -mavx512dq -mavx512bw -mavx512vl)

if(WIN32 AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    # 64-bit Windows keeps the stack aligned to 16 bytes only, and GCC cannot realign it for
    # 32-byte values under the Windows unwind tables: an aligned move of a spilled 256-bit value
    # may fault. The assembler encodes every aligned vector move as an unaligned one instead (the
    # same speed on aligned data). See cmake/win64_vector_moves.md.
    include(CheckCXXCompilerFlag)
    check_cxx_compiler_flag(-Wa,-muse-unaligned-vector-move TOVRANE_HAS_UNALIGNED_VECTOR_MOVES)
    if(NOT TOVRANE_HAS_UNALIGNED_VECTOR_MOVES)
        message(FATAL_ERROR "the assembler lacks -muse-unaligned-vector-move (binutils 2.38 or later)")
    endif()
    add_compile_options(-Wa,-muse-unaligned-vector-move)
endif()

if(TOVRANE_SANITIZE)
    add_compile_options(-fsanitize=${TOVRANE_SANITIZE} -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=${TOVRANE_SANITIZE})
endif()
