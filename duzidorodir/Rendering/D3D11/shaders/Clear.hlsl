// The clear drawn inside a viewport: one triangle over the whole viewport at
// the clear depth, writing the clear colour to every bound target.

cbuffer DrawClear : register(b0) {
    float4 Color;
    float4 DepthValue;  // the clear depth four times
};

// Vertices 0, 1, 2 at (-1, 1), (3, 1), (-1, -3): the viewport lies inside.
float4 vsClear(uint id : SV_VertexID) : SV_Position {
    float2 corner = float2((id == 1) ? 3.0 : -1.0, (id == 2) ? -3.0 : 1.0);
    return float4(corner, DepthValue.x, 1.0);
}

struct Targets1 { float4 t0 : SV_Target0; };
struct Targets2 { float4 t0 : SV_Target0; float4 t1 : SV_Target1; };
struct Targets3 { float4 t0 : SV_Target0; float4 t1 : SV_Target1; float4 t2 : SV_Target2; };
struct Targets4 { float4 t0 : SV_Target0; float4 t1 : SV_Target1; float4 t2 : SV_Target2; float4 t3 : SV_Target3; };
struct Targets5 {
    float4 t0 : SV_Target0; float4 t1 : SV_Target1; float4 t2 : SV_Target2; float4 t3 : SV_Target3;
    float4 t4 : SV_Target4;
};
struct Targets6 {
    float4 t0 : SV_Target0; float4 t1 : SV_Target1; float4 t2 : SV_Target2; float4 t3 : SV_Target3;
    float4 t4 : SV_Target4; float4 t5 : SV_Target5;
};
struct Targets7 {
    float4 t0 : SV_Target0; float4 t1 : SV_Target1; float4 t2 : SV_Target2; float4 t3 : SV_Target3;
    float4 t4 : SV_Target4; float4 t5 : SV_Target5; float4 t6 : SV_Target6;
};
struct Targets8 {
    float4 t0 : SV_Target0; float4 t1 : SV_Target1; float4 t2 : SV_Target2; float4 t3 : SV_Target3;
    float4 t4 : SV_Target4; float4 t5 : SV_Target5; float4 t6 : SV_Target6; float4 t7 : SV_Target7;
};

Targets1 psClear1() { Targets1 o; o.t0 = Color; return o; }
Targets2 psClear2() { Targets2 o; o.t0 = o.t1 = Color; return o; }
Targets3 psClear3() { Targets3 o; o.t0 = o.t1 = o.t2 = Color; return o; }
Targets4 psClear4() { Targets4 o; o.t0 = o.t1 = o.t2 = o.t3 = Color; return o; }
Targets5 psClear5() { Targets5 o; o.t0 = o.t1 = o.t2 = o.t3 = o.t4 = Color; return o; }
Targets6 psClear6() { Targets6 o; o.t0 = o.t1 = o.t2 = o.t3 = o.t4 = o.t5 = Color; return o; }
Targets7 psClear7() { Targets7 o; o.t0 = o.t1 = o.t2 = o.t3 = o.t4 = o.t5 = o.t6 = Color; return o; }
Targets8 psClear8() { Targets8 o; o.t0 = o.t1 = o.t2 = o.t3 = o.t4 = o.t5 = o.t6 = o.t7 = Color; return o; }
