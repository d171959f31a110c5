# hs_checksum(<hex text> <out var>): the library checksum (h := rotl(h, 5) XOR
# byte, from 0) of the bytes given as hexadecimal text.
function(hs_checksum hex out)
  string(LENGTH "${hex}" _len)
  set(_h 0)
  set(_i 0)
  while(_i LESS _len)
    string(SUBSTRING "${hex}" ${_i} 2 _byte)
    math(EXPR _h "(((${_h} << 5) | (${_h} >> 27)) & 0xFFFFFFFF) ^ 0x${_byte}")
    math(EXPR _i "${_i} + 2")
  endwhile()
  set(${out} ${_h} PARENT_SCOPE)
endfunction()
